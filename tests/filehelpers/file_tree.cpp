/*
 * Builds fixture directory trees on disk and reads them back for comparison. `make_tree` lays out
 * a `Tree` below a root, and `read_tree` records what is actually there without following links.
 * `with_parents` fills in the directory entries an expected tree leaves out, so the result can be
 * compared directly with `read_tree`'s output. `expand` substitutes the root into argument
 * templates.
 */
#include "tests/filehelpers/file_tree.h"

#include "tests/support/temp_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace qso::test {

// Lets googletest print entries readably when two trees differ.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    switch (e.kind) {
        case Entry::kFile: return os << "file \"" << e.text << '"';
        case Entry::kDir: return os << "dir";
        case Entry::kLink: return os << "link -> " << e.text;
        case Entry::kFifo: return os << "fifo";
    }
    return os;
}

// Parents are created first, so an entry below directories the tree never lists still gets made;
// `kLink` writes its target verbatim, relative or not.
void make_tree(const fs::path& root, const Tree& tree) {
    for (const auto& [rel, entry] : tree) {
        const fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        switch (entry.kind) {
            case Entry::kFile: write_file(p.string(), entry.text); break;
            case Entry::kDir: fs::create_directories(p); break;
            case Entry::kLink: fs::create_symlink(entry.text, p); break;
            case Entry::kFifo:
                // `errno` is read right after a failed `mkfifo` and carried into the exception
                // with its path.
                if (::mkfifo(p.c_str(), 0644) != 0)
                    throw fs::filesystem_error("mkfifo", p, std::error_code(errno, std::generic_category()));
                break;
        }
    }
}

// Keys are relative paths such as "dst/a.txt", matching the keys fixtures use.
Tree read_tree(const fs::path& root) {
    Tree tree;
    for (const auto& it : fs::recursive_directory_iterator(root)) {
        // Lexically: fs::relative would follow links and name their targets.
        const std::string rel = it.path().lexically_relative(root).string();
        // The link test must come first: the other tests follow links, so a link to a directory
        // would otherwise be recorded as a directory.
        if (it.is_symlink())
            tree[rel] = symlink_to(fs::read_symlink(it.path()).string());
        else if (it.is_fifo())
            tree[rel] = fifo();
        else if (it.is_directory())
            tree[rel] = directory();
        else
            tree[rel] = regular(read_file(it.path().string()));
    }
    return tree;
}

// For "a/b/c" it adds "a/b" and "a" as directories; the loop stops once `parent_path` yields an
// empty path.
Tree with_parents(Tree tree) {
    Tree parents;
    for (const auto& [rel, entry] : tree)
        for (fs::path p = fs::path(rel).parent_path(); !p.empty(); p = p.parent_path())
            parents.emplace(p.string(), directory());
    // `merge` keeps an entry already in `tree` when keys clash, so an explicitly listed parent is
    // never overwritten by a plain directory.
    tree.merge(parents);
    return tree;
}

std::string expand(std::string text, const fs::path& root) {
    const std::string r = root.string();
    // Searching resumes after the inserted root, so a root that itself contains "{T}" is not
    // expanded again; "{T}/a {T}/b" with root "/t" gives "/t/a /t/b".
    for (auto pos = text.find("{T}"); pos != std::string::npos; pos = text.find("{T}", pos + r.size()))
        text.replace(pos, 3, r);
    return text;
}

}  // namespace qso::test
