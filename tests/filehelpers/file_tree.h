// A directory tree described as a map from relative path to entry, to lay
// out fixtures and to compare what a program left behind, leftovers included.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace qso::test {

struct Entry {
    enum Kind { kFile, kDir, kLink, kFifo } kind = kFile;
    std::string text;  // contents of a file, target of a link
    bool operator==(const Entry&) const = default;
};

inline Entry regular(std::string contents) { return {Entry::kFile, std::move(contents)}; }
inline Entry directory() { return {Entry::kDir, {}}; }
inline Entry symlink_to(std::string target) { return {Entry::kLink, std::move(target)}; }
inline Entry fifo() { return {Entry::kFifo, {}}; }

std::ostream& operator<<(std::ostream& os, const Entry& e);

using Tree = std::map<std::string, Entry>;

// Creates every entry of `tree` below `root`. Link targets are stored as
// given, so fixtures use relative ones.
void make_tree(const std::filesystem::path& root, const Tree& tree);

// `tree` with a directory entry added for every parent of its entries, so
// that expected trees need not list them.
Tree with_parents(Tree tree);

// Everything below `root`, links not followed; link targets as stored.
Tree read_tree(const std::filesystem::path& root);

// `text` with every "{T}" replaced by `root`.
std::string expand(std::string text, const std::filesystem::path& root);

}  // namespace qso::test
