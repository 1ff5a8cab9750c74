// The work a dead run left, kept and checked; see ZorbLeftWork.h.
#include "core/ZorbLeftWork.h"

#include "core/ZorbDmCheck.h"
#include "core/ZorbFile.h"
#include "core/ZorbText.h"
#include "platform/sqltable/Database.h"
#include "platform/system/SysEnv.h"
#include "platform/system/SysFiles.h"
#include "platform/system/SysNames.h"
#include "platform/system/SysPaths.h"
#include "platform/system/SysRead.h"

#include <algorithm>
#include <fcntl.h>
#include <vector>

namespace zorbel {
namespace {

// The first line of every record; ReadSessionRecord gives an empty record for any file whose first
// line differs.
const QByteArray RecordHead = QByteArrayLiteral("zorbel-session 1");

// The record lies beside the work folder, not inside it, so emptying the folder leaves it in
// place.
QString RecordFile(const QString &WorkDir) { return WorkDir + QStringLiteral(".ses"); }

TSessionRecord ReadSessionRecord(const QString &File)
{
    QByteArray data;
    // At most 64 KiB are read; an unreadable or larger file gives an empty record.
    if (!ReadWholeFile(File, 64 << 10, data).Ok())
        return {};
    // The name last: it may hold any byte but NUL, a line break too.
    const qsizetype first = data.indexOf('\n'), second = data.indexOf('\n', first + 1);
    if (first < 0 || second < 0 || data.left(first) != RecordHead)
        return {};
    TSessionRecord r;
    r.DataFile = DecodeSystemName(data.mid(second + 1));
    // The middle line splits on spaces into digest hex, size and password flag, e.g. "<hex> 4096
    // 1".
    const QList<QByteArray> key = data.mid(first + 1, second - first - 1).split(' ');
    const QByteArray digest = QByteArray::fromHex(key.value(0));
    bool ok = false;
    const qint64 size = key.value(1).toLongLong(&ok);
    // Digest and size are taken only together. A size of -1, a non-number or a digest of the wrong
    // length leaves Saved as default, which marks the contents unknown. DataFile and Protected are
    // still read.
    if (ok && size >= 0 && digest.size() == qsizetype(r.Saved.Digest.size())) {
        std::copy(digest.begin(), digest.end(), r.Saved.Digest.begin());
        r.Saved.Size = size;
    }
    // Any third field but "1", a missing one included, means no password.
    r.Protected = key.value(2) == "1";
    return r;
}

// Why the database in Folder cannot be taken up; empty when it passes.
QString Refusal(const QString &Folder)
{
    // Checks run in order: open, structure, impossible values, then ledger agreement. Ledger
    // agreement is checked only when no impossible values were reported. The first report found is
    // the refusal.
    try {
        TDatabase db;
        db.SetParams({QStringLiteral("PATH=") + Folder});
        db.Open();
        CheckDataSetStructure(db.Db());
        const QString values = ImpossibleValuesReport(db.Db());
        return values.isEmpty() ? LedgerDisagreementReport(db.Db()) : values;
    } catch (const ESchemaError &e) {
        return SchemaRefusalText(e);
    } catch (const Exception &e) {
        return e.Message();
    }
}

} // namespace

void WriteSessionRecord(const QString &WorkDir, const TSessionRecord &Record)
{
    const QByteArray digest(reinterpret_cast<const char *>(Record.Saved.Digest.data()),
                            qsizetype(Record.Saved.Digest.size()));
    try {
        // The same layout ReadSessionRecord parses: head, digest and size and flag, then the name
        // last, since the name may hold line breaks.
        SaveFileAtomically(RecordFile(WorkDir), TNamedBy::Program, RecordHead + '\n' + digest.toHex() + ' ' +
                                                    QByteArray::number(qint64(Record.Saved.Size)) +
                                                    (Record.Protected ? " 1\n" : " 0\n") +
                                                    EncodeSystemName(Record.DataFile));
    } catch (const Exception &) {
        // Without the record the next start keeps the work as unsaved.
    }
}

void RemoveSessionRecord(const QString &WorkDir) { TSysEnv::Remove(RecordFile(WorkDir)); }

TContentKey ContentsOf(const QString &File)
{
    // A file that cannot be opened gives a default key.
    const int fd = TSysEnv::Open(File, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    TDigestAhead digest;
    std::vector<uint8_t> block(TDigestAhead::ChunkSize);
    int64_t size = 0, n = 0;
    while ((n = TSysEnv::Read(fd, block.data(), int64_t(block.size()))) > 0) {
        digest.Add(block.data(), size_t(n));
        size += n;
    }
    TSysEnv::Close(fd);
    TContentKey key;
    key.Digest = digest.Finish();
    // Size is set only when reading stopped at end of file; after a read error the key keeps its
    // default size.
    if (n == 0)
        key.Size = size;
    return key;
}

QString LeftWorkStore(const QString &Fallback)
{
    const QString store = ProgramDataPath(QStringLiteral("LeftWork"));
    // The program's store is used only when its path is known and the folder could be taken;
    // otherwise Fallback.
    return !store.isEmpty() && TakeProgramFolder(store, true) == TPrivateFolder::Ok ? store : Fallback;
}

QString SetLeftWorkAside(const QString &WorkDir, const QString &Store)
{
    const QString record = RecordFile(WorkDir);
    const QString db = WorkDir + u'/' + QString::fromLatin1(TDatabase::DatabaseFileName);
    const TSessionRecord saved = ReadSessionRecord(record);
    // Nothing is kept when there is no database, or when the record is valid and the database's
    // contents match it; the stale record is removed. With an invalid record any database is kept.
    if (!IsRegularFile(db) || (saved.Saved.Valid() && ContentsOf(db) == saved.Saved)) {
        RemoveSessionRecord(WorkDir);
        return {};
    }
    if (Store.isEmpty() || TakePrivateFolder(Store, true) != TPrivateFolder::Ok)
        return WorkDir;
    // Named by the time it was found: the oldest is offered first.
    const QString base = Store + u'/' + TSysEnv::CurrentTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString folder = base;
    // Names clash only within one second: base, base-2 … base-99. Past 99 the last name is tried
    // as it stands.
    for (int n = 2; PathExists(folder) && n < 100; ++n)
        folder = base + u'-' + QString::number(n);
    if (!MakeFolder(folder, 0700))
        return WorkDir;
    // The store may lie on another disk (a full one): what moved goes back,
    // and the work stays whole where it was.
    if (!MoveFolderContents(WorkDir, folder)) {
        MoveFolderContents(folder, WorkDir);
        DiscardLeftWork(folder);
        return WorkDir;
    }
    // Moved in as "session", the name ReadLeftWork reads the record from.
    MoveFileReplace(record, folder + QStringLiteral("/session"));
    return folder;
}

QStringList KeptLeftWork(const QStringList &Stores)
{
    QList<std::pair<QString, QString>> found; // name, folder
    for (const QString &store : Stores) {
        if (store.isEmpty() || !IsFolder(store))
            continue;
        // Only real folders count: files, links and folders already marked refused are skipped.
        for (const TFolderEntry &e : FolderEntries(store))
            if (e.Folder && !e.Link && !e.Name.endsWith(QStringLiteral(".refused")))
                found.append({e.Name, store + u'/' + e.Name});
    }
    // The timestamp names sort lexicographically in time order, across all stores, so the oldest
    // comes first; a "-2" suffix sorts after its base.
    std::sort(found.begin(), found.end());
    QStringList folders;
    for (const auto &f : found)
        folders << f.second;
    return folders;
}

TLeftWork ReadLeftWork(const QString &Folder)
{
    TLeftWork left;
    left.Folder = Folder;
    left.Record = ReadSessionRecord(Folder + QStringLiteral("/session"));
    // Without a database file no checks run; the refusal says the work could not be moved out.
    left.Refusal = IsRegularFile(Folder + u'/' + QString::fromLatin1(TDatabase::DatabaseFileName))
                       ? Refusal(Folder)
                       : U("Не удалось переложить их из рабочей папки.");
    return left;
}

QString MarkLeftWorkRefused(const QString &Folder)
{
    const QString refused = Folder + QStringLiteral(".refused");
    // If the rename fails, the folder keeps its name and is returned unchanged.
    return TSysEnv::Rename(Folder, refused) ? refused : Folder;
}

bool DiscardLeftWork(const QString &Folder)
{
    // Only files and links inside are removed; a subfolder makes RemoveFolder fail unless the
    // folder is already gone.
    for (const TFolderEntry &e : FolderEntries(Folder))
        if (!e.Folder || e.Link)
            TSysEnv::Remove(Folder + u'/' + e.Name);
    return RemoveFolder(Folder) || !PathExists(Folder);
}

} // namespace zorbel
