// What a run leaves in its work folder when it ends without its close road
// (killed, crashed, or its end of session could not save), and what the next
// start makes of it: confirmed work is never emptied away without a word.
//
// A running data set keeps a record beside the work folder (WorkDir +
// ".ses"): the data file the work belongs to, the contents that file holds
// (the database as last unpacked from it or packed into it, or, for a new
// data set, as it was made), and whether it had a password. The next start
// holds the work folder's guard, so no live copy uses the folder. A database
// found there that is the contents its file holds lost nothing and goes. Any
// other is moved, with its record, into a folder of its own in the store of
// kept work: the program's folder in the user's data folder, which survives
// the end of the session and a reboot (the session folder does not). There
// it stays, offered at every start, until the user takes it up or discards
// it; a start that ends while it is offered (a signal, a crash, the password
// box left up) leaves it where the next start finds it.
//
// The record is three lines: "zorbel-session 1"; the contents' SHA-256 in
// hex, their size (size -1: none known) and 1 when the data set had a
// password; the data file's name as the system's bytes (nothing: a data set
// without a file).
#pragma once

#include "core/ZorbKnown.h"

#include <QString>
#include <QStringList>

namespace zorbel {

struct TSessionRecord {
    QString DataFile;       // empty: a data set without a file
    TContentKey Saved;      // what the data file holds; invalid: not known
    bool Protected = false; // the data set had a password
};

// Writes the record of the data set in WorkDir. A failure costs only the
// comparison at the next start (the work is then kept as unsaved).
void WriteSessionRecord(const QString &WorkDir, const TSessionRecord &Record);

// Removes the record: the work folder was emptied on purpose.
void RemoveSessionRecord(const QString &WorkDir);

// The SHA-256 and size of a file's bytes; an invalid key when it cannot be read.
TContentKey ContentsOf(const QString &File);

// The store of kept work: <data home>/zorbel/LeftWork, private to the user,
// when it can be had; else Fallback (a folder beside the work folder, in
// the same private temporary folder).
QString LeftWorkStore(const QString &Fallback);

// Moves a dead run's unsaved work out of WorkDir into a folder of its own in
// Store (made private when missing). Nothing is moved when WorkDir holds no
// database or the database is what its file holds; the stale record then
// goes. Returns the folder the work lies in now: empty when nothing was
// left; WorkDir itself when it could not be moved (the caller then keeps
// WorkDir as it is). Requires: no live copy uses WorkDir.
QString SetLeftWorkAside(const QString &WorkDir, const QString &Store);

struct TLeftWork {
    QString Folder;        // where the work lies
    TSessionRecord Record; // what it belongs to
    QString Refusal;       // why it cannot be taken up (Russian); empty: it passed the checks
};

// The work kept in Stores, oldest first: those not refused before.
QStringList KeptLeftWork(const QStringList &Stores);

// Reads the work kept in Folder and checks it as a data file's database is
// checked before its opening (structure, pages, values) and for a ledger
// that holds (ZorbDmCheck.h).
TLeftWork ReadLeftWork(const QString &Folder);

// Work refused by its checks: renamed so that no later start offers it
// again (the user was told where it lies). Returns its new folder.
QString MarkLeftWorkRefused(const QString &Folder);

// Removes kept work, its folder and all; true when it is gone.
bool DiscardLeftWork(const QString &Folder);

} // namespace zorbel
