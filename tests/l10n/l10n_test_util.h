// Helpers for the catalogue tests: packages written to a temporary file, an
// archive that counts (or refuses) catalogue reads, a window tree in memory and
// a language box that records what it is told.
#pragma once
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "archive/package_archive.h"
#include "archive/package_writer.h"
#include "foundation/byte_stream.h"
#include "l10n/language_catalogue.h"
#include "platform/window_tree.h"

namespace l10n_test {

using Entries = std::vector<std::pair<std::string, std::string>>;  // entry name, content

// Reads through the real archive, counting the reads; entries named in refused
// come back as none, as a damaged or missing catalogue would.
class CountingArchive : public TPackageArchive {
public:
    std::unique_ptr<uint8_t[]> ReadEntry(std::string_view name, bool verify, uint32_t* sizeOut) override {
        reads.emplace_back(name);
        if (refused.count(std::string(name)) != 0)
            return nullptr;
        return TPackageArchive::ReadEntry(name, verify, sizeOut);
    }
    std::vector<std::string> reads;
    std::set<std::string> refused;
};

// Writes entries (stored, the odd one compressed) into a new package at path and
// opens it read-only, as the installer does.
inline std::unique_ptr<CountingArchive> MakePackage(const std::filesystem::path& path, const Entries& entries) {
    {
        TPackageWriter writer(path.string().c_str(), true);
        EXPECT_FALSE(writer.Failed()) << writer.FailureText();
        uint32_t options = 0;
        for (const auto& [name, content] : entries) {
            MemoryInput input(reinterpret_cast<const uint8_t*>(content.data()), content.size());
            EXPECT_NE(writer.AddEntry(input, name, options), nullptr) << name << ": " << writer.FailureText();
            options ^= AddCompress | AddBlockSort;
        }
        writer.Flush();
        EXPECT_FALSE(writer.Failed()) << writer.FailureText();
    }
    auto package = std::make_unique<CountingArchive>();
    package->Open(path.string().c_str(), false);
    EXPECT_FALSE(package->Failed()) << package->FailureText();
    return package;
}

// Windows in memory. Descendants are visited in creation order, which keeps
// each parent before its children as long as parents are created first.
class FakeWindows : public WindowTree {
public:
    struct Window {
        WindowRef parent;
        int id;
        std::string text;
    };

    WindowRef Add(WindowRef parent, int id, const std::string& text) {
        WindowRef ref = static_cast<WindowRef>(windows.size() + 1) * 16;  // never 0
        windows[ref] = Window{parent, id, text};
        order.push_back(ref);
        return ref;
    }
    const std::string& Text(WindowRef window) { return windows.at(window).text; }

    int ControlId(WindowRef window) override { return windows.at(window).id; }
    WindowRef Parent(WindowRef window) override { return windows.at(window).parent; }
    void SetText(WindowRef window, const std::string& text) override {
        windows.at(window).text = text;
        textsSet++;
    }
    void ForEachDescendant(WindowRef window, DescendantCallback callback, void* context) override {
        for (WindowRef candidate : order)
            if (IsDescendant(candidate, window))
                callback(candidate, context);
    }

    int textsSet = 0;

private:
    bool IsDescendant(WindowRef candidate, WindowRef ancestor) {
        for (WindowRef p = windows.at(candidate).parent; p != 0; p = windows.at(p).parent)
            if (p == ancestor)
                return true;
        return false;
    }
    std::map<WindowRef, Window> windows;
    std::vector<WindowRef> order;
};

class RecordingList : public LanguageList {
public:
    void Append(const std::string& name) override { items.push_back(name); }
    void Select(int index) override { selections.push_back(index); }
    std::vector<std::string> items;
    std::vector<int> selections;
};

}  // namespace l10n_test
