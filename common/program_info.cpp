#include "common/program_info.h"

#include <cstring>

#include "qso_version.h"

namespace qso {

namespace {

struct ToolText {
    const char* version;
    const char* help;
};

// Each help names its manual page, which says the rest.
ToolText text_of(Tool tool) {
    switch (tool) {
    case Tool::qsokeep:
        return {"qsokeep (qsotools) " QSO_PROJECT_VERSION "\n",
                "usage: qsokeep [--verify] DATA_DIR\n"
                "Backs the contact log DATA_DIR/Contacts.DB up into DATA_DIR/SysBackup.adi.\n"
                "The old backup is replaced only when the new one is complete and on disk.\n"
                "With a display it shows a small window that closes itself; without one\n"
                "it reports on standard error and exits with 0 when the whole log was\n"
                "backed up, 1 otherwise. Give a data directory named --help as ./--help.\n"
                "\n"
                "  --verify   before the new backup replaces the old one, read it back as\n"
                "             qsoreplay would and compare every contact with the log; on\n"
                "             any difference keep the old backup, name the row, column and\n"
                "             both values, and fail (exit 1)\n"
                "  --help     print this help and exit\n"
                "  --version  print the version and exit\n"
                "\n"
                "See qsokeep(1).\n"};
    case Tool::qsoreplay:
        return {"qsoreplay (qsotools) " QSO_PROJECT_VERSION "\n",
                "usage: qsoreplay DATA_DIR\n"
                "Restores DATA_DIR/SysBackup.adi into DATA_DIR/Contacts.DB, one new row per\n"
                "complete record; your callsign fills the Operator column of records that\n"
                "name no operator. With a display it asks for the callsign in a window;\n"
                "without one it reads it from the first line of standard input, reports\n"
                "on standard error and exits with 0 when the whole file was read, 1\n"
                "otherwise. Give a data directory named --help as ./--help.\n"
                "\n"
                "  --help     print this help and exit\n"
                "  --version  print the version and exit\n"
                "\n"
                "See qsoreplay(1).\n"};
    case Tool::copyhop:
        return {"copyhop (qsotools) " QSO_PROJECT_VERSION "\n",
                "usage: copyhop FILE SRCDIR DSTDIR\n"
                "Copies SRCDIR/FILE over DSTDIR/FILE, keeping its permission bits and\n"
                "modification time; the words are split at blanks. Prints nothing.\n"
                "Exit status: 0 when a copy was attempted, 1 with no arguments, 2 with\n"
                "fewer than three words, 3 when a path would be longer than 299 bytes.\n"
                "\n"
                "  --help     print this help and exit\n"
                "  --version  print the version and exit\n"
                "\n"
                "See copyhop(1).\n"};
    case Tool::erasehop:
        return {"erasehop (qsotools) " QSO_PROJECT_VERSION "\n",
                "usage: erasehop PATH\n"
                "Deletes the one file or symbolic link PATH: everything after the program\n"
                "name, blanks included. Never a directory, never what a link points to,\n"
                "no wildcards. Prints nothing; the exit status is always 0. Give a file\n"
                "named --help or --version as ./--help or ./--version.\n"
                "\n"
                "  --help     print this help and exit\n"
                "  --version  print the version and exit\n"
                "\n"
                "See erasehop(1).\n"};
    case Tool::qsoexport:
        return {"qsoexport (qsotools) " QSO_PROJECT_VERSION "\n",
                "usage: qsoexport DIR FILE\n"
                "Exports the contact log DIR/Contacts.DB as standard ADIF for other\n"
                "loggers and QSL services: ADI when FILE ends in .adi, ADX when it ends\n"
                "in .adx (any letter case), ADI on standard output when FILE is -. An\n"
                "existing FILE is replaced only when the export is complete and on disk.\n"
                "Values that are not valid ADIF go into APP_QSOTOOLS_ fields, counted on\n"
                "standard error. Exit status: 0 when done, 1 when the export failed, 2\n"
                "for a wrong command line. SOURCE_DATE_EPOCH fixes the CREATED_TIMESTAMP.\n"
                "\n"
                "  --help     print this help and exit\n"
                "  --version  print the version and exit\n"
                "\n"
                "See qsoexport(1).\n"};
    case Tool::qsoimport:
        return {"qsoimport (qsotools) " QSO_PROJECT_VERSION "\n",
                "usage: qsoimport [--dry-run] [--window MINUTES] [--keep-duplicates]\n"
                "                 [--operator CALL] DIR FILE...\n"
                "Adds the contacts of other loggers' ADIF files (ADI or ADX, told apart by\n"
                "their content) to the contact log DIR/Contacts.DB, all in one transaction:\n"
                "a failed run leaves the log as it was. A contact the log already holds,\n"
                "or one met earlier in the files (same callsign, band, mode, date, times\n"
                "at most the window apart), is left out. The report on standard output\n"
                "counts the records and lists those not added and the fields that have\n"
                "no column in the log. Exit status: 0 when done, 1 when the import\n"
                "failed, 2 for a wrong command line.\n"
                "\n"
                "  --dry-run          report only; the log is not changed\n"
                "  --window MINUTES   how far apart a duplicate's times may be (default 1)\n"
                "  --keep-duplicates  add duplicates too\n"
                "  --operator CALL    the operator of records that name none and no station\n"
                "  --help             print this help and exit\n"
                "  --version          print the version and exit\n"
                "\n"
                "See qsoimport(1).\n"};
    }
    return {"", ""};
}

}  // namespace

const char* version_text(Tool tool) { return text_of(tool).version; }

const char* project_version() { return QSO_PROJECT_VERSION; }

std::optional<int> answer_help_or_version(Tool tool, int argc, const char* const* argv,
                                          std::FILE* out) {
    if (argc != 2) return std::nullopt;
    const char* text = nullptr;
    if (std::strcmp(argv[1], "--help") == 0) text = text_of(tool).help;
    else if (std::strcmp(argv[1], "--version") == 0) text = text_of(tool).version;
    else return std::nullopt;
    // A help that went nowhere (a closed or full output) must not pass for success.
    const bool written = std::fputs(text, out) >= 0 && std::fflush(out) == 0;
    return written ? 0 : 1;
}

}  // namespace qso
