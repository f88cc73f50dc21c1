// Reads the new backup back, as a restore would read it, while it is being
// written: the bytes handed to feed() go to the restore's ADIF reader on a
// second thread, which hands each record to a sink. Counting the new backup
// this way and the old one the same way (record_end_count.h) makes the two
// counts agree for the same contacts, whatever tag text their values hold.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "adif/adif_reader.h"

namespace qso {

class BackupReadBack {
public:
    // Starts the reading thread; `sink` is called on it and must outlive
    // this object.
    explicit BackupReadBack(RecordSink& sink);
    // Stops the reading if finish() was not called.
    ~BackupReadBack();
    BackupReadBack(const BackupReadBack&) = delete;
    BackupReadBack& operator=(const BackupReadBack&) = delete;

    // Hands on the next bytes of the file (copied). Waits while a few blocks
    // are still unread, so memory stays flat whatever the file size.
    void feed(std::string_view bytes);

    // Ends the input, waits for the reader and returns the records it read.
    // Throws what the reader or the sink threw.
    std::uint64_t finish();

private:
    class Channel final : public ByteSource {
    public:
        std::size_t read(char* buf, std::size_t capacity) override;
        bool rewind() override { return false; }  // the bytes are gone

        void push(std::string_view bytes);
        void close();            // no more bytes: read() gives 0 at the end
        void stop();             // reading side: unwinds the reader
        void reader_finished();  // writing side: push() no longer waits

    private:
        std::mutex mutex_;
        std::condition_variable changed_;
        std::deque<std::string> full_;
        std::vector<std::string> spare_;  // emptied blocks, their storage reused
        std::string current_;
        std::size_t at_ = 0;
        bool closed_ = false;
        bool stopped_ = false;
        bool reader_finished_ = false;
    };

    Channel channel_;
    std::uint64_t records_ = 0;
    std::exception_ptr failure_;
    // Last, so it is joined before the rest goes.
    std::jthread thread_;
};

}  // namespace qso
