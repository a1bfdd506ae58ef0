// Writes the seed corpus of the archive_read fuzz target: small packages made by
// the writer (every codec, a host prefix, dead bodies, odd names) and the three
// old directory forms. Usage: make_archive_corpus <folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "archive/package_archive.h"
#include "archive/package_writer.h"
#include "archive_test_util.h"
#include "test_support.h"

using namespace archive_test;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    // Exactly one folder argument is accepted; anything else exits with code 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_archive_corpus <folder>\n");
        return 2;
    }
    fs::path out(argv[1]);
    fs::create_directories(out);
    auto path = [&](const char* name) { return (out / name).string(); };
    {
        TPackageWriter a(path("empty.pak").c_str(), true);
        // Compacting a new archive writes just an empty directory and trailer, the smallest
        // package the writer makes.
        a.Compact();
    }
    {
        TPackageWriter a(path("codecs.pak").c_str(), true);
        Add(a, "Vela.ini", ToBytes("[Setup]\r\nProduct=Demo\r\n"), AddCompress | AddBlockSort);
        Add(a, "lz.txt", TextContent(600, 3), AddCompress);
        Add(a, "raw.bin", RandomContent(64, 4));
        Add(a, "marked", ToBytes("m"), AddCompress | AddBlockSort | AddMark);
        // An empty name with empty content covers the zero-length edges of both names and bodies.
        Add(a, "", {});
    }
    {
        Bytes prefix = ToBytes("MZ host prefix that is not part of the archive");
        // The prefix file exists before the writer opens it, so the writer keeps it as host bytes
        // and appends the archive after them.
        vela::test::WriteFileBytes(path("prefixed.exe"), prefix.data(), prefix.size());
        TPackageWriter a(path("prefixed.exe").c_str(), true);
        Add(a, "English.clg", ToBytes("[Main]\r\nTitle=Setup\r\n"), AddCompress | AddBlockSort);
        Add(a, "\xD0\xF3\xF1\xF1\xEA\xE8\xE9.clg", ToBytes("[Main]\r\n"), AddCompress);
    }
    {
        TPackageWriter a(path("dead.pak").c_str(), true);
        Add(a, "a", TextContent(300, 1), AddCompress | AddBlockSort);
        // Adding a again leaves its first body in the file as dead bytes.
        Add(a, "a", TextContent(200, 2), AddCompress);
        Add(a, "B", ToBytes("b"));
    }
    Bytes raw = ToBytes("old raw");
    Bytes text = TextContent(400, 9);
    Bytes packed = BlockSortCompressed(text);
    // All three old-form files share one data area: the raw bytes, then the text packed with block
    // sort.
    Bytes data = raw;
    data.insert(data.end(), packed.begin(), packed.end());
    Record first = RawRecord("setup.ini", 0, raw);
    // The second body follows the raw one, so its offset is the raw length.
    Record second = RawRecord("text", static_cast<uint32_t>(raw.size()), text);
    second.storedLength = static_cast<uint32_t>(packed.size());
    second.flags = EntryCompressed | EntryBlockSorted;
    struct {
        const char* name;
        OldForm form;
        uint32_t version;
    } old[] = {{"v0-48.pak", OldForm::Short48, 0}, {"v3-64.pak", OldForm::Long64, 3},
               {"v4-packed.pak", OldForm::Compressed, 4}};
    for (const auto& o : old) {
        Bytes file = OldArchive(data, {first, second}, o.form, o.version);
        vela::test::WriteFileBytes(path(o.name), file.data(), file.size());
    }
    // A directory whose last record claims one name byte more than the list
    // holds: the edge of the reader's size check.
    {
        Record last = RawRecord("last", static_cast<uint32_t>(raw.size()), raw);
        // With 4 name bytes but a field of 5, the reader takes the first byte of the offset field
        // as part of the name and runs one byte short at the end of the list.
        last.nameLengthField = static_cast<int>(last.name.size()) + 1;
        Bytes file = Version5Archive({}, raw, {RawRecord("setup.ini", 0, raw), last}, 2, "ix50");
        vela::test::WriteFileBytes(path("short-record.pak"), file.data(), file.size());
    }
    std::printf("corpus written to %s\n", out.string().c_str());
    return 0;
}
