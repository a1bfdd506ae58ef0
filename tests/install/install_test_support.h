// Fixtures shared by the installation tests: file contents in memory, scripts
// from ini text, and the registry of a staging root read back.
#pragma once
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "setup/setup_script.h"
#include "setup/setup_state.h"
#include "install/install_worker.h"
#include "platform/staging/registry_file.h"

namespace vela::test {

// Package entries held in memory, delivered in pieces of 7 bytes; names in
// `damaged` deliver the first half of their content and then fail their
// checksum test.
class MemorySource : public InstallSource {
public:
    std::map<std::string, std::string> entries;
    std::set<std::string> damaged;

    uint64_t Length(const std::string& name) override {
        auto found = entries.find(name);
        return found != entries.end() ? found->second.size() : 0;
    }
    bool ReadTo(const std::string& name, ByteOutput& output, std::string& why) override {
        auto found = entries.find(name);
        if (found == entries.end()) {
            why = "no such entry in the package";
            return false;
        }
        const std::string& content = found->second;
        const bool damage = damaged.count(name) != 0;
        const size_t end = damage ? content.size() / 2 : content.size();
        for (size_t at = 0; at < end; at += 7) {
            if (!output.Write(content.data() + at, std::min<size_t>(7, end - at))) {
                why = "the entry's content could not be written";
                return false;
            }
        }
        if (damage) {
            why = "the entry's checksum does not match its content";
            return false;
        }
        return true;
    }
};

// A job for the script text, the user keeping the script's default folder and
// group and ticking no shortcut.
inline InstallJob JobFromText(const std::string& ini) {
    InstallJob job;
    job.script = ReadSetupScriptText(ini.data(), ini.size());
    job.choices = DefaultChoices(job.script);
    return job;
}

using ValueList = std::vector<std::pair<std::string, std::string>>;

// The string values of a key below HKEY_LOCAL_MACHINE, in stored order.
inline ValueList KeyValues(const RegistryFile& registry, const std::string& key) {
    ValueList values;
    int index = registry.FindKey(std::string(RegistryFile::kRoot) + "\\" + key);
    if (index < 0)
        return values;
    for (const RegistryFile::Value& value : registry.Keys()[static_cast<size_t>(index)].values) {
        std::string text;
        RegistryFile::DecodeString(value.data, text);
        values.emplace_back(value.name, text);
    }
    return values;
}

inline bool Mentions(const std::vector<InstallIssue>& issues, const std::string& subject) {
    for (const InstallIssue& issue : issues)
        if (issue.subject.find(subject) != std::string::npos)
            return true;
    return false;
}

}  // namespace vela::test
