// What a run leaves in its work folder when it ends without its close road
// (killed, crashed, or its end of session could not save), and what the next
// start makes of it: confirmed work is never emptied away without a word.
//
// A running data set keeps a record beside the work folder (WorkDir +
// ".ses"): the data file the work belongs to, and the contents that file
// holds (the database as last unpacked from it or packed into it, or, for a
// new data set, as it was made). The next start holds the work folder's
// guard, so no live copy uses the folder. A database found there that is the
// contents its file holds lost nothing and goes. Any other is moved, with its
// record, into a folder of its own beside the work folder (private to the
// user as the work folder is), where it stays until the user takes it up:
// the main window offers that when it passes the data file's checks, and
// otherwise says where it lies.
//
// The record is three lines: "zorbel-session 1"; the contents' SHA-256 in
// hex and their size (size -1: none known); the data file's name as the
// system's bytes (nothing: a data set without a file).
#pragma once

#include "core/ZorbKnown.h"

#include <QString>

namespace zorbel {

struct TSessionRecord {
    QString DataFile;  // empty: a data set without a file
    TContentKey Saved; // what the data file holds; invalid: not known
};

// Writes the record of the data set in WorkDir. A failure costs only the
// comparison at the next start (the work is then kept as unsaved).
void WriteSessionRecord(const QString &WorkDir, const TSessionRecord &Record);

// Removes the record: the work folder was emptied on purpose.
void RemoveSessionRecord(const QString &WorkDir);

// The SHA-256 and size of a file's bytes; an invalid key when it cannot be read.
TContentKey ContentsOf(const QString &File);

struct TLeftWork {
    QString Folder;        // where the work lies now; empty: nothing was left
    TSessionRecord Record; // what it belongs to
    QString Refusal;       // why it cannot be taken up (Russian); empty: it passed the checks
};

// Moves a dead run's unsaved work out of WorkDir into a folder of its own
// and checks it as a data file's database is checked before its opening
// (structure, pages, values) and for a ledger that holds (ZorbDmCheck.h).
// Nothing is moved when WorkDir holds no database or the database is what
// its file holds; the stale record then goes. Requires: no live copy uses
// WorkDir.
TLeftWork SetLeftWorkAside(const QString &WorkDir);

// Puts work set aside back into WorkDir (emptied), record and all, for the
// next start to find: this start ended before it could offer it.
void PutLeftWorkBack(const TLeftWork &Left, const QString &WorkDir);

} // namespace zorbel
