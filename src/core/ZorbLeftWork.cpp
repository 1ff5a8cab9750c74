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

#include <fcntl.h>
#include <vector>

namespace zorbel {
namespace {

const QByteArray RecordHead = QByteArrayLiteral("zorbel-session 1");

QString RecordFile(const QString &WorkDir) { return WorkDir + QStringLiteral(".ses"); }

TSessionRecord ReadSessionRecord(const QString &File)
{
    QByteArray data;
    if (!ReadWholeFile(File, 64 << 10, data).Ok())
        return {};
    // The name last: it may hold any byte but NUL, a line break too.
    const qsizetype first = data.indexOf('\n'), second = data.indexOf('\n', first + 1);
    if (first < 0 || second < 0 || data.left(first) != RecordHead)
        return {};
    TSessionRecord r;
    r.DataFile = DecodeSystemName(data.mid(second + 1));
    const QList<QByteArray> key = data.mid(first + 1, second - first - 1).split(' ');
    const QByteArray digest = QByteArray::fromHex(key.value(0));
    bool ok = false;
    const qint64 size = key.value(1).toLongLong(&ok);
    if (ok && size >= 0 && digest.size() == qsizetype(r.Saved.Digest.size())) {
        std::copy(digest.begin(), digest.end(), r.Saved.Digest.begin());
        r.Saved.Size = size;
    }
    return r;
}

// Why the database in Folder cannot be taken up; empty when it passes.
QString Refusal(const QString &Folder)
{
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
        SaveFileAtomically(RecordFile(WorkDir), TNamedBy::Program, RecordHead + '\n' + digest.toHex() + ' ' +
                                                    QByteArray::number(qint64(Record.Saved.Size)) + '\n' +
                                                    EncodeSystemName(Record.DataFile));
    } catch (const Exception &) {
        // Without the record the next start keeps the work as unsaved.
    }
}

void RemoveSessionRecord(const QString &WorkDir) { TSysEnv::Remove(RecordFile(WorkDir)); }

TContentKey ContentsOf(const QString &File)
{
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
    if (n == 0)
        key.Size = size;
    return key;
}

TLeftWork SetLeftWorkAside(const QString &WorkDir)
{
    const QString record = RecordFile(WorkDir);
    const QString db = WorkDir + u'/' + QString::fromLatin1(TDatabase::DatabaseFileName);
    TLeftWork left;
    left.Record = ReadSessionRecord(record);
    if (!IsRegularFile(db) || (left.Record.Saved.Valid() && ContentsOf(db) == left.Record.Saved)) {
        RemoveSessionRecord(WorkDir);
        return {};
    }
    // Named by the time it was found, beside the work folder.
    const QString base = WorkDir + TSysEnv::CurrentTime().toString(QStringLiteral("-yyyyMMdd-HHmmss"));
    QString folder = base;
    for (int n = 2; PathExists(folder) && n < 100; ++n)
        folder = base + u'-' + QString::number(n);
    // Within the one private folder a move is a rename; should even that
    // fail, what stayed behind stays in the work folder's place.
    if (!MakeFolder(folder, 0700) || !MoveFolderContents(WorkDir, folder))
        left.Refusal = U("Не удалось переложить их из рабочей папки.");
    TSysEnv::Rename(record, folder + QStringLiteral("/session"));
    left.Folder = folder;
    if (left.Refusal.isEmpty())
        left.Refusal = Refusal(folder);
    return left;
}

void PutLeftWorkBack(const TLeftWork &Left, const QString &WorkDir)
{
    if (Left.Folder.isEmpty() || !MakeFolders(WorkDir, 0700))
        return;
    TSysEnv::Rename(Left.Folder + QStringLiteral("/session"), RecordFile(WorkDir));
    if (MoveFolderContents(Left.Folder, WorkDir))
        RemoveFolder(Left.Folder);
}

} // namespace zorbel
