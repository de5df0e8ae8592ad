// Writes the binary seeds of the fuzz targets (archives, compressed files,
// links, version resources, IPC records, printer replies) into FOLDER/<target>/:
//   make_seeds FOLDER
// The text seeds are kept as files under fuzz/seeds.
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AviTestFiles.h"
#include "IpcHandler.h"
#include "ReplyBytes.h"
#include "shelllink_format.h"
#include "test_decompress_support.h"
#include "test_files_pe.h"

namespace fs = std::filesystem;

namespace {

bool Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An archive of the given entries, stored (level 0) or deflated.
std::string Zip(const fs::path& scratch, const std::vector<std::pair<std::string, std::string>>& entries, int level) {
    zipFile zip = zipOpen64(scratch.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return "";
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2007;
        info.tmz_date.tm_mon = 5;
        info.tmz_date.tm_mday = 14;
        zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, level ? Z_DEFLATED : 0, level);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    const std::string bytes = Read(scratch);
    fs::remove(scratch);
    return bytes;
}

std::string Record(int type, const std::string& text, int value) {
    IpcMessage message;
    std::memset(&message, 0, sizeof message);
    message.type = type;
    message.SetText(text);
    message.value = value;
    return std::string(reinterpret_cast<const char*>(&message), sizeof message);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    bool ok = true;
    const std::string text = decompress_support::SampleText(600);

    ok &= Write(root / "zip" / "stored.zip", Zip(root / "scratch.zip", {{"a.txt", "hi"}, {"dir/", ""}}, 0));
    ok &= Write(root / "zip" / "deflated.zip",
                Zip(root / "scratch.zip", {{"Driver/setup.inf", text}, {"Driver/x86/a.dll", "MZ"}}, 9));

    ok &= Write(root / "decompress" / "szdd.dl_", decompress_support::Szdd(text, 'l'));
    ok &= Write(root / "decompress" / "szdd-noname.dl_", decompress_support::Szdd("abcabcabcabc", 0));
    ok &= Write(root / "decompress" / "cabinet.dl_", decompress_support::Cabinet({{"driver.dll", text}}));

    winshim::detail::ShellLinkData link;
    link.targetPath = "C:\\Program Files\\Vendor\\tool.exe";
    link.description = "Printer tools";
    link.relativePath = "..\\..\\Program Files\\Vendor\\tool.exe";
    link.workingDirectory = "C:\\Program Files\\Vendor";
    link.arguments = "/quiet \"x y\"";
    link.iconLocation = "C:\\Program Files\\Vendor\\tool.exe";
    link.iconIndex = 2;
    ok &= Write(root / "shelllink" / "local-unicode.lnk", winshim::detail::EncodeShellLink(link, true, 1252));
    ok &= Write(root / "shelllink" / "local-ansi.lnk", winshim::detail::EncodeShellLink(link, false, 1252));
    winshim::detail::ShellLinkData share;
    share.targetPath = "\\\\HOST\\share\\bin\\t.exe";
    ok &= Write(root / "shelllink" / "share.lnk", winshim::detail::EncodeShellLink(share, true, 1252));

    const std::string resource = pe_fixture::VersionResource(
        {10, 5, 300, 2}, {10, 5, 0, 0}, {{"FileVersion", "10.5.300.2"}, {"ProductName", "Printer"}});
    ok &= Write(root / "versioninfo" / "resource.bin", resource);
    ok &= Write(root / "versioninfo" / "library.dll", pe_fixture::LibraryWithVersion(resource));

    ok &= Write(root / "ipc" / "status.bin", Record(3, "%RemovingFiles% C:\\Program Files\\Printer", 0));
    ok &= Write(root / "ipc" / "gauge.bin", Record(0, "", 100));
    ok &= Write(root / "ipc" / "full.bin", Record(4, std::string(600, 'Z'), -5));
    using namespace replybytes;
    const auto bytes = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    const Bytes supply = Box(1, {Num(2, 1, 1), Num(12, 1000), Num(13, 450), Data(5, "SER-0001")});
    ok &= Write(root / "supplyreply" / "supply-table.bin", bytes(SupplyTableReply(Block(SupplyTree({supply})))));
    const Bytes alert = Box(1, {Num(1, 8, 1), Num(2, 4, 1), Num(3, 1, 1)});
    ok &= Write(root / "supplyreply" / "alert-list.bin", bytes(AlertListReply(Block(Box(1, {Box(2, {alert})})))));
    ok &= Write(root / "supplyreply" / "supply-map.bin", bytes(SupplyMapReply({{1, "TONER:black"}, {5, "DRUM:black"}})));
    const std::vector<uint32_t> palette = {avitest::Rgb(0, 0, 0), avitest::Rgb(255, 0, 0), avitest::Rgb(0, 0, 255)};
    ok &= Write(root / "avi" / "rle8.avi",
                avitest::Avi(4, 2, 8, 1, palette,
                             {std::string("\x04\x01\x00\x00\x00\x01", 6),
                              std::string("\x00\x02\x01\x01\x00\x03\x02\x00\x02\x00\x00\x01", 12)}));
    ok &= Write(root / "avi" / "rgb24.avi",
                avitest::Avi(1, 2, 24, 0, {}, {std::string("\xff\x00\x00\x00\x00\x00\xff\x00", 8)}));
    if (!ok) std::fprintf(stderr, "make_seeds: could not write every seed into %s\n", argv[1]);
    return ok ? 0 : 1;
}
