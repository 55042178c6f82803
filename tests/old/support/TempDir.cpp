/*
 * Creates a uniquely named folder per object, writes and reads whole files there as raw bytes, and
 * deletes the folder tree when the object is destroyed.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "serienmail-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the buffer must be writable; afterwards
    // pattern holds the path of the folder it created.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    const std::string full = file(name);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + full);
    return full;
}

std::string TempDir::read(const std::string& fullPath) {
    std::ifstream in(fullPath, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + fullPath);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
