// A private home for one benchmark run: temporary, session, configuration
// and data folders of its own, so the settings store and the work folder
// never touch the user's (a main window empties the work folder of the
// session folder it finds: that of a program the user is running, were it
// the user's), nor those of another benchmark run beside it; and an empty
// program folder for the main window.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace zorbel::bench {

class TBenchHome {
public:
    // Offscreen: run without a display unless a platform is asked for.
    explicit TBenchHome(bool offscreen = true)
    {
        if (offscreen && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        for (const char *v : {"TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            qputenv(v, home_.path().toUtf8()); // private: QTemporaryDir makes it 0700
        QDir().mkpath(Program());
    }
    QString Path() const { return home_.path(); }
    QString Program() const { return home_.path() + QStringLiteral("/program"); }
    // A second main window in the run gets a session folder of its own: the
    // program runs once per session, and a window starting where another's
    // work lies takes that work for what an ended run left.
    static QString OwnSession(const QString &folder)
    {
        QDir().mkpath(folder + QStringLiteral("/session"));
        QFile::setPermissions(folder + QStringLiteral("/session"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                      QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", (folder + QStringLiteral("/session")).toUtf8());
        return folder;
    }

private:
    QTemporaryDir home_;
};

} // namespace zorbel::bench
