// The data file's zip component (TDataZip, see ZorbFile.h). Kept apart from
// the units that show windows, as the archive and the window layer both name
// the dialog results.
#include "archive/ZipWriter.h"
#include "core/ZorbDm.h"
#include "core/ZorbFile.h"
#include "platform/system/SysEnv.h"
#include "platform/system/SysFiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace zorbel {

// Sets the writer up once for every later use: always overwrite, all entries by default,
// attributes dropped, pack level 1, replace action, names matching *.lck and *.ini excluded.
// Digests are kept both when packing and when unpacking, so DataSetEntry can name the database
// entry either way.
TDataZip::TDataZip() : zip_(std::make_unique<TZipWriter>())
{
    TZipWriter &z = *zip_;
    z.SetOverwriteMode(TUZOverwriteMode::Always);
    z.SetDoAll(true);
    z.SetDoProcessMessages(false);
    z.SetRetainAttributes(false);
    z.SetPackLevel(1);
    z.SetZipAction(TZipAction::zaReplace);
    z.ExcludeList() = QStringList{QStringLiteral("*.lck"), QStringLiteral("*.ini")};
    // The contents' names in the list of checked contents (ZorbKnown.h).
    z.SetDigestOutput(true);
    z.SetDigestInput(true);
    // The writer's bad-password request reaches this object's OnBadPassword only when one is set;
    // otherwise NewPassword is left as it was.
    z.OnBadPassword = [this](TZipReader *, int FileIndex, QString &NewPassword) {
        if (OnBadPassword)
            OnBadPassword(FileIndex, NewPassword);
    };
}

TDataZip::~TDataZip() = default;

// Clears the name, stream, password and file list, so nothing from the previous archive carries
// into the next operation; ExtractTemplate and PackFolder begin with it.
void TDataZip::Reset()
{
    zip_->SetZipName(QString());
    zip_->CloseArchive();
    zip_->SetSourceStream(nullptr);
    zip_->SetKeepZipOpen(false);
    zip_->SetDoProcessMessages(false);
    zip_->SetPassword(QString());
    zip_->FilesList().Clear();
}

void TDataZip::ReadDirectory(const QString &ZipName)
{
    zip_->SetZipName(ZipName);
    zip_->ReadDirectory();
}

int TDataZip::Count() const { return zip_->Count(); }

bool TDataZip::IsEntryEncrypted(int Index) const { return zip_->IsEntryEncrypted(Index); }

const QString &TDataZip::Password() const { return zip_->Password(); }

void TDataZip::SetPassword(const QString &Password) { zip_->SetPassword(Password); }

qint64 TDataZip::DataSetSizeBound = TDataZip::DefaultSizeBound;

// Output is capped at the smaller of DataSetSizeBound and the free space less FreeSpaceMargin, but
// never below 1. For example, with 100 MB free, a 10 MB margin and a 500 MB bound, the cap is 90
// MB. A negative free figure keeps the plain bound.
TDataZip::TExtractResult TDataZip::ExtractDataSet(const QString &DestDir)
{
    TExtractResult r;
    // Only the database file is a data set's own; other entries (whatever a
    // foreign or doctored file carries) stay in the archive and so never
    // reach a save.
    const QString own = QString::fromLatin1(TDatabase::DatabaseFileName);
    for (int i = 0; i < zip_->Count(); ++i)
        if (zip_->Entry(i).FullName().compare(own, Qt::CaseInsensitive) == 0)
            ++r.Wanted;
    const qint64 free = TSysEnv::FreeBytes(PathExists(DestDir) ? DestDir : AbsoluteFolderOf(DestDir));
    qint64 bound = DataSetSizeBound;
    if (free >= 0 && free - FreeSpaceMargin < bound) {
        bound = std::max<qint64>(free - FreeSpaceMargin, 1);
        r.DiskBound = true;
    }
    // Captures r by reference, so it is cleared at the end before r leaves scope.
    zip_->OnSkippingFile = [&r](TZipReader *, TSkipReason, const QString &, int) { ++r.Skipped; };
    zip_->SetDestDir(DestDir);
    zip_->SetRootDir(DestDir);
    zip_->FilesList().Clear();
    zip_->FilesList().Add(own);
    zip_->SetDoAll(false);
    zip_->SetOutputLimit(bound);
    try {
        r.Extracted = zip_->ExtractFiles();
        // Unpacking checked the data against the entry's CRC-32 and size.
        if (r.Extracted == 1 && r.Wanted == 1 && r.Skipped == 0)
            r.Contents = DataSetEntry(false);
    } catch (const EZipOutputLimit &) {
        r.Extracted = 0;
        r.TooLarge = true;
    } catch (const Exception &) {
        r.Extracted = 0;
    }
    // DiskBound is reported only when the disk-derived cap actually stopped the extraction.
    if (!r.TooLarge)
        r.DiskBound = false;
    // Restores the defaults the constructor set, so later calls again act on all entries with no
    // limit.
    zip_->SetOutputLimit(0);
    zip_->SetDoAll(true);
    zip_->FilesList().Clear();
    zip_->OnSkippingFile = nullptr;
    return r;
}

int TDataZip::ExtractAll(const QString &DestDir, int &Skipped)
{
    const TExtractResult r = ExtractDataSet(DestDir);
    Skipped = r.Skipped;
    return r.Extracted;
}

int TDataZip::ExtractTemplate(const QString &DestDir)
{
    Reset();
    zip_->SetDestDir(DestDir);
    zip_->SetRootDir(DestDir);
    // The source stream is cleared afterwards, so the writer holds none past this call.
    const int n = TDm::ExtractTemplate(*zip_);
    zip_->SetSourceStream(nullptr);
    return n;
}

// Returns the number of entries packed, or 0. On 0, the archive is removed, packed_ is empty, and
// fault_ may name the file and error.
int TDataZip::PackFolder(const QString &Folder, const QString &Archive, const QString &Password)
{
    packed_ = {};
    fault_ = {};
    const bool removed = TSysEnv::Remove(Archive);
    // errno is read at once, before PathExists can change it. If Remove reported success but the
    // file is still there, the error is recorded as 0.
    const int error = errno;
    if (PathExists(Archive)) {
        fault_ = {Archive, removed ? 0 : error};
        return 0;
    }
    int n = 0;
    try {
        Reset();
        zip_->SetRootDir(Folder);
        zip_->SetZipName(Archive);
        zip_->SetPassword(Password);
        zip_->FilesList().Add(QStringLiteral("*"));
        n = zip_->CompressFiles();
        // What was written must read back whole.
        zip_->SetZipName(QString());
        zip_->SetZipName(Archive);
        zip_->ReadDirectory();
        // A count that differs from what was packed is treated as a failed pack, and the archive
        // is removed below.
        if (zip_->Count() != n)
            n = 0;
        else
            packed_ = DataSetEntry(true);
    } catch (const EStreamError &) {
        // Packing names the file it failed on; reading back, the archive.
        const int error = errno;
        n = 0;
        fault_ = zip_->FaultFile().isEmpty() ? TPackFault{Archive, error}
                                             : TPackFault{zip_->FaultFile(), zip_->FaultError()};
    } catch (const std::exception &) {
        n = 0;
    }
    Reset();
    if (n <= 0) {
        TSysEnv::Remove(Archive);
        packed_ = {};
    }
    return n;
}

// An empty key results when the database entry is missing, appears twice, or has no digest. Packed
// chooses the digest recorded while packing over the one recorded while unpacking.
TContentKey TDataZip::DataSetEntry(bool Packed) const
{
    const QString own = QString::fromLatin1(TDatabase::DatabaseFileName);
    TContentKey key;
    for (int i = 0; i < zip_->Count(); ++i) {
        const TZipHeaderInfo &e = zip_->Entry(i);
        if (e.FullName().compare(own, Qt::CaseInsensitive) != 0)
            continue;
        if (key.Valid())
            return {}; // two of them: neither is named
        const bool digested = Packed ? zip_->PackedDigest(e.FullName(), key.Digest)
                                     : zip_->OutputDigest(e.FullName(), key.Digest);
        if (!digested)
            return {};
        // The size is taken modulo 2^32 as unsigned, so it is never negative.
        key.Size = int64_t(uint32_t(e.UncompressedSize));
    }
    return key;
}

} // namespace zorbel
