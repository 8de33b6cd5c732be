#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace grave {

// The undo journal of one write in place into a track file: what the bytes
// about to be overwritten held, kept in "<canonical track file>.journal"
// beside it with the track file's identity (its size and a CRC-32 of its
// first 16 sectors, which no write in place touches) and a CRC-32 of the
// whole journal. The journal is on disk, synced with its folder, before the
// track file is touched, and removed only once the new bytes are synced:
// whenever a journal is found, putting its bytes back leaves the file as it
// was before the write, and a torn journal means the write never began.
class SectorJournal {
  public:
    // "<canonical track file>.journal".
    static QString PathFor(const QString& trackPath);

    // When a journal lies beside `trackPath`, takes the track file's lock
    // and puts the journal's bytes back, syncs, and removes the journal; a
    // torn one is only removed. Returns whether bytes were put back. Throws
    // grave::Error when the journal belongs to another file, or when the
    // bytes cannot be put back (the journal then stays for the next open).
    static bool Replay(const QString& trackPath);

    explicit SectorJournal(const QString& trackPath);
    // Keeps `size` bytes the file holds at `offset`, before they change.
    void Keep(qint64 offset, const std::uint8_t* bytes, qint64 size);
    // Writes the journal and syncs it and its folder; the track file `fd`
    // gives the identity.
    void Commit(int fd);
    // Removes the journal once the track file is synced.
    void Finish();
    // Puts the kept bytes back into `fd` and syncs, then removes the
    // journal: a write that failed half way undoes itself. False when the
    // bytes could not be put back (the journal stays).
    bool Restore(int fd);

  private:
    struct Range {
        qint64 offset;
        QByteArray bytes;
    };
    QString trackPath_, journalPath_;
    std::vector<Range> ranges_;
    bool committed_ = false;
};

namespace detail {
// For the tests that kill a writer at a given step: `hook` is called with the
// step's name ("journal-written" before the journal is synced,
// "journal-synced", "sector-written" after each sector, "sectors-synced"
// before the journal is removed). Null removes it.
void setJournalStepHook(void (*hook)(const char* step));
// Calls the hook, when one is set, with `step`.
void journalStep(const char* step);
}  // namespace detail

}  // namespace grave
