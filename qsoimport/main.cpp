// qsoimport [--dry-run] [--window MINUTES] [--keep-duplicates] [--operator CALL] DIR FILE...:
// adds the contacts of other loggers' ADIF files (ADI or ADX) to the contact
// log DIR/Contacts.DB, leaving out those it already holds.
#include "common/program_info.h"
#include "qsoimport/import_command.h"

int main(int argc, char** argv) {
    if (auto code = qso::answer_help_or_version(qso::Tool::qsoimport, argc, argv)) return *code;
    return qso::importer::run_command(argc, argv);
}
