// qsoexport DIR FILE: exports the contact log DIR/Contacts.DB as standard
// ADIF (ADI or ADX) into FILE, for other loggers and QSL services.
#include "common/program_info.h"
#include "qsoexport/export_command.h"

int main(int argc, char** argv) {
    if (auto code = qso::answer_help_or_version(qso::Tool::qsoexport, argc, argv)) return *code;
    return qso::exporter::run_command(argc, argv);
}
