// TPackageWriter: a package archive that also writes. Programs that build or
// change packages (the packaging tool, tests, benchmarks) use it where they
// would use TPackageArchive; it adds the operations that need the encoders and
// the crash-safe file replacement: AddEntry, Flush and Compact (documented in
// archive/package_archive.h). Reading is the archive's own.
//
// It lives in its own library (vela_archive_write), so that a program that only
// reads, as the installer does, links neither it nor the encoders; there a
// TPackageArchive refuses to write.
#pragma once
#include "archive/package_archive.h"

class TPackageWriter : public TPackageArchive {
public:
    using TPackageArchive::TPackageArchive;
    // Writes a changed directory (Flush), then closes the file.
    ~TPackageWriter() override;

    TArchiveEntry* AddEntry(ByteInput& source, std::string_view name, uint32_t options) override;
    void Flush() override;
    void Compact() override;

private:
    // Writes the version-5 directory and the trailer at directoryStart and cuts the
    // file after them; offsets, when given, replace the records' offsets in order.
    bool WriteDirectory(std::FILE* stream, int64_t directoryStart, const std::vector<uint32_t>* offsets);
    bool DirectoryFitsReaders();
};
