// Installation benchmark: a package of many small files (one file section each,
// in 16 folders), its script read and checked as `vela check` and the installer
// read it, and the whole installation on the staging machine. With "listed",
// every file is also listed for the uninstaller (a registry value each). The
// reader keeps at most 65,535 lines, so a section takes three lines (four when
// listed). Prints figures; it checks nothing against a limit.
// Usage: install_bench [files] [listed] [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "setup/setup_script.h"
#include "archive/package_archive.h"
#include "archive/package_writer.h"
#include "foundation/byte_stream.h"
#include "install/install_worker.h"
#include "install/package_source.h"
#include "platform/staging/staging_platform.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    const bool listed = argc > 2 && std::string(argv[2]) == "listed";
    const std::filesystem::path folder =
        (argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::temp_directory_path()) / "vela-install-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string package = (folder / "bench.pkg").string();

    std::string script = "[General]\nProduct name=Bench\nRegistry key=Software\\Vela\\Bench\n"
                         "Default folder=C:\\Program Files\\Bench\nDefault program folder=Bench\n"
                         "Number of files=" + std::to_string(files) + "\n";
    {
        TPackageWriter writer(package.c_str(), true);
        for (int i = 0; i < files; i++) {
            const std::string name = "f" + std::to_string(i) + ".dat";
            script += "[" + std::to_string(i) + "]\nName=" + name + "\nCreate name=part" + std::to_string(i % 16) +
                      "\\" + name + "\n" + (listed ? "Can uninstall=1\n" : "");
            const std::string content = "content of " + name;
            MemoryInput input(reinterpret_cast<const uint8_t*>(content.data()), content.size());
            writer.AddEntry(input, name, 0);
        }
        MemoryInput input(reinterpret_cast<const uint8_t*>(script.data()), script.size());
        writer.AddEntry(input, "Vela.ini", 0);
        writer.Flush();
        if (writer.Failed()) {
            std::fprintf(stderr, "install_bench: cannot write %s: %s\n", package.c_str(), writer.FailureText());
            return 1;
        }
    }

    auto start = std::chrono::steady_clock::now();
    SetupScript setup = ReadSetupScriptText(script.data(), script.size());
    const bool clean = !HasErrors(CheckSetupScript(setup));
    const double reading = Seconds(start);

    TPackageArchive archive(package.c_str(), false);
    PackageInstallSource source(archive);
    StagingInstallPlatform platform((folder / "machine").string());
    InstallJob job;
    job.choices = DefaultChoices(setup);
    job.script = setup;
    start = std::chrono::steady_clock::now();
    InstallResult result = RunInstallation(job, platform, source);
    const double installing = Seconds(start);

    std::printf("  %d files%s: script read and checked %.2f s, installed on the staging machine %.2f s%s\n", files,
                listed ? ", each listed for the uninstaller" : "", reading, installing,
                clean && result.success && result.files.size() == static_cast<size_t>(files) ? "" : "  (FAILED)");
    std::filesystem::remove_all(folder);
    return result.success ? 0 : 1;
}
