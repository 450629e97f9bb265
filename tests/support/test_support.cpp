/*
 * Support for the tests: scratch directories, whole-file reading and writing, GIF encoding and
 * decoding with giflib, seeded random bytes and a short form of run_process. A ScratchDir makes a
 * fresh directory with a random name under the system temporary directory, keeps its absolute
 * path, and removes the whole tree when destroyed, so files the tests put there go with it. File
 * helpers work in binary mode and return empty results rather than failing. GIFs are built in
 * memory through a giflib output callback and written as one file.
 */
#include "test_support.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Everything under path, then path; directories the tests made unreadable
// or unwritable are opened up first, read-only files made writable.
void remove_tree(const fs::path& path) {
    std::error_code ec;
    std::vector<fs::path> children;
    // Children are collected before any is removed, so removal does not disturb the iteration; a
    // listing error just ends the list.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    for (const fs::path& child : children) {
        // symlink_status does not follow links, so a link to a directory is removed as a link and
        // nothing it points to is entered.
        if (fs::symlink_status(child, ec).type() == fs::file_type::directory) {
            fs::permissions(child, fs::perms::owner_all, fs::perm_options::replace, ec);
            remove_tree(child);
        } else if (!fs::remove(child, ec)) {
            fs::permissions(child, fs::perms::owner_write, fs::perm_options::add, ec);
            fs::remove(child, ec);
        }
    }
    // Removed last, once it is empty; failure is ignored through ec.
    fs::remove(path, ec);
}

}  // namespace

ScratchDir::ScratchDir() {
    // TMPDIR on POSIX, TMP or TEMP on Windows.
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    // With no temporary directory there is nowhere to work, so the test program stops.
    if (ec) std::abort();
    std::random_device random;
    // create_directory returns false for a name that already exists, so a clash takes another of
    // up to 100 random 8-character names.
    for (int attempt = 0; attempt < 100; ++attempt) {
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string name = "frametools-test-";
        for (int i = 0; i < 8; ++i) name += kLetters[random() % 36];
        fs::path candidate = base / name;
        if (fs::create_directory(candidate, ec)) {
            // Permissions are replaced, not added, so the directory is 0700 whatever the umask.
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
            path = native_path(candidate.string());
            return;
        }
    }
    std::abort();
}

ScratchDir::~ScratchDir() { remove_tree(path); }

std::string native_path(const std::string& path) {
    std::error_code ec;
    // On error the path comes back unchanged.
    fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.string();
}

// Drops each CR that is directly followed by LF; a lone CR stays, so "a\r\nb\r" becomes "a\nb\r".
std::string lf_lines(const std::string& text) {
    std::string lf;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    return lf;
}

std::string read_file(const std::string& path) {
    // A missing or unreadable file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::string s = read_file(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    // A dangling symbolic link counts as existing; an error counts as absent.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Sorted, so lists can be compared without depending on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

void write_script(const std::string& path, const std::string& text) {
    write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    std::error_code ec;
    fs::permissions(path, fs::perms(0755), fs::perm_options::replace, ec);
}

namespace {

// giflib's output callback: appends to the vector in UserData and reports every byte as written.
int append_to_bytes(GifFileType* gif, const GifByteType* data, int size) {
    std::vector<uint8_t>* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + size);
    return size;
}

}  // namespace

std::vector<uint8_t> giflib_encode(int screen_width, int screen_height, int bits,
                                   const std::vector<uint8_t>& palette_rgb, const GifImagePlace& place,
                                   const std::vector<uint8_t>& indices) {
    std::vector<uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, append_to_bytes, &error);
    if (!gif) std::abort();
    // The colour table is padded with black to 2^bits entries; RGB triples beyond that are
    // ignored.
    std::vector<GifColorType> colours(size_t{1} << bits, GifColorType{0, 0, 0});
    for (size_t i = 0; i < colours.size() && 3 * i + 2 < palette_rgb.size(); ++i)
        colours[i] = {palette_rgb[3 * i], palette_rgb[3 * i + 1], palette_rgb[3 * i + 2]};
    ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
    EGifPutScreenDesc(gif, screen_width, screen_height, bits, 0, map);
    if (place.transparent >= 0) {
        // The first byte sets the transparency flag, the delay is zero, and the last byte is the
        // transparent index.
        const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(place.transparent)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    EGifPutImageDesc(gif, place.left, place.top, place.width, place.height, place.interlaced, nullptr);
    // indices are row-major with place.width per row and need width*height entries.
    for (int y = 0; y < place.height; ++y)
        EGifPutLine(gif, const_cast<GifByteType*>(&indices[static_cast<size_t>(y) * place.width]), place.width);
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    return bytes;
}

void write_gif(const std::string& path, int width, int height, const std::vector<uint8_t>& indices,
               const std::vector<uint8_t>& palette_rgb) {
    write_bytes(path, giflib_encode(width, height, 8, palette_rgb, {0, 0, width, height, false}, indices));
}

std::vector<uint8_t> decode_gif_with_giflib(const std::string& path, int* width, int* height) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    std::vector<uint8_t> rgb;
    if (!gif) return rgb;
    // Only the first image is read; width and height are set only on success, and any failure
    // returns an empty vector.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
        *width = gif->SWidth;
        *height = gif->SHeight;
        const SavedImage& image = gif->SavedImages[0];
        // A local colour map wins over the global one.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        rgb.resize(static_cast<size_t>(*width) * *height * 3);
        for (int y = 0; y < image.ImageDesc.Height; ++y)
            for (int x = 0; x < image.ImageDesc.Width; ++x) {
                int index = image.RasterBits[static_cast<size_t>(y) * image.ImageDesc.Width + x];
                // The image is placed at its Left/Top offset in a screen-sized buffer; screen
                // pixels it does not cover stay zero.
                size_t at = (static_cast<size_t>(y + image.ImageDesc.Top) * *width + x + image.ImageDesc.Left) * 3;
                rgb[at] = map->Colors[index].Red;
                rgb[at + 1] = map->Colors[index].Green;
                rgb[at + 2] = map->Colors[index].Blue;
            }
    }
    DGifCloseFile(gif, &error);
    return rgb;
}

TestImage::TestImage(int width, int height, std::vector<uint8_t> pixels)
    : bytes(std::move(pixels)), image{width, height, nullptr} {
    // Short pixel data is zero-padded and long data cut to width*height*3; the pointer is taken
    // after the resize, which may move the buffer.
    bytes.resize(static_cast<size_t>(width) * height * 3);
    image.pixels = bytes.data();
}

std::vector<uint8_t> random_bytes(size_t count, uint32_t seed) {
    // The same seed always gives the same bytes.
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& cwd,
                          const std::vector<std::string>& env) {
    ProcessLaunch request;
    request.argv = argv;
    request.cwd = cwd;
    request.env = env;
    return run_process(request);
}
