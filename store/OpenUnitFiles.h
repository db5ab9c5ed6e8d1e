#pragma once
// The bounded set of unit files the store keeps open, so that appends and
// cold block reads cost no open, close or stat each.
//
// Two kinds of member, each with its own bound, least recently used closed
// first:
// - read descriptors of data files, keyed by the unit's data-file reference
//   object (the same identity the block cache uses), for cold block reads
//   with one pread each;
// - units whose data and index streams an append left open: the next append
//   goes straight to them. A unit leaves the set when anything else opens or
//   closes its files (that caller owns them until its CloseFiles). When the
//   set is full, a unit asked for more often lately than the least recently
//   appended unit takes that one's place (or, where neither was asked for
//   lately, one asked for again since that one was); any other is opened
//   beside the set for its value and closed after it, so that a home of
//   more units than the bound, updated in turn, keeps the bound's share of
//   them open instead of closing each unit just before it is asked for
//   again.
//
// Whoever replaces, renames over or deletes a data file drops its read
// descriptor (diskCache::ClearDiskCache does, as it drops the blocks) and
// closes the unit's streams (cDatabase::CloseFiles), so that nothing keeps
// reading or writing a file that is no longer the unit's.
//
// Durability is unchanged: every append still hands its bytes to the system
// before it returns, so a completed write survives a crash of the program.

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <span>

class FolderItem;
class cDatabase;

namespace OpenUnitFiles {

// Read descriptors kept at once: min(256, RLIMIT_NOFILE / 8).
int readBound();
// Units whose files may stay open at once: as many as the descriptor limit
// has room for, at two descriptors a unit beside the read set and a reserve
// for sockets, pictures and image files (start-up raises the limit for
// that), and never fewer than the read bound's share of the limit, which is
// all that a limit of 1,024 allows.
int unitBound();
// Replaces both bounds while it lives, for tests of the closing order; 0
// follows the descriptor limit, asked afresh as it starts and as it ends
// (otherwise the limit is asked once: the program sets it as it starts,
// before any unit is read), and counts the asks that halve the units'
// counts from its own first one. The set stays the
// process's one, not a member of the catalogue or the cache, because its
// bound is a share of the process's descriptor limit.
class ScopedBound {
public:
    explicit ScopedBound(int bound);
    ~ScopedBound();
    ScopedBound(const ScopedBound&) = delete;
    ScopedBound& operator=(const ScopedBound&) = delete;

private:
    int mPrevious;
};

// Reads up to `count` bytes at `offset` of `file` with one system call once
// the descriptor is open. `missing` is set when the file does not exist.
// Returns false (errno set) when the file exists but cannot be read.
bool readAt(const std::shared_ptr<FolderItem>& file, qint64 offset, qint64 count, QByteArray& out, bool& missing);
// Reads consecutive bytes from `offset` into each of `parts` in turn, with
// one system call once the descriptor is open (a cold run of blocks costs
// one call, not one per block). Returns the bytes read in all, fewer than
// the parts hold when the file ends first; 0 with `missing` set when the
// file does not exist; -1 (errno set) when it exists but cannot be read.
qint64 readScattered(const std::shared_ptr<FolderItem>& file, qint64 offset, std::span<const std::span<char>> parts,
                     bool& missing);
// Closes the read descriptor of `file` (null: of every file).
void dropRead(const FolderItem* file);
int openReadCount();

// An append leaves the unit's streams open: it joins (or moves to the recent
// end of) the set, closing the least recently appended unit when full; or,
// where the full set does not take it, its streams are closed.
void keepOpen(cDatabase* unit);
// Whether keepOpen would keep the unit's streams now: an append that will
// close them again opens no more of them than its value needs.
bool wouldKeep(const cDatabase* unit);
// The unit's streams are someone else's now, or closed: it leaves the set.
void forget(cDatabase* unit);
bool isKept(const cDatabase* unit);
int keptCount();

}  // namespace OpenUnitFiles
