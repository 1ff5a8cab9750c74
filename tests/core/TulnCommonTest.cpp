// FindTextNoCase over the Windows-1251 repertoire, the common window in its
// About and password modes, and the link label.
#include "core/TulnCommon.h"

#include "platform/rtl/CodePages.h"
#include "platform/system/ShellOpen.h"
#include "platform/widgets/ModalScript.h"
#include "support/ActiveWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace zorbel {
namespace {

// Converts one byte to its character through the Windows-1251 table, so the tests can name
// characters by byte value.
QChar Cp1251(int byte) { return Win1251ToUnicode(QByteArray(1, char(byte)))[0]; }

TEST(FindTextNoCaseTest, EveryCyrillicLetterMatchesItsCapital)
{
    // Each of the 32 bytes 0xE0–0xFF is paired with the byte 0x20 below it. The returned positions
    // are 1-based: the small letter in "ab?cd" is found at 3.
    for (int b = 0xE0; b <= 0xFF; ++b) {
        const QChar small = Cp1251(b), capital = Cp1251(b - 0x20);
        const QString text = QStringLiteral("ab") + small + QStringLiteral("cd");
        EXPECT_EQ(FindTextNoCase(QString(capital), text, 1), 3) << b;
        // The lowercase b and c around the letter must match "B" and "C", so ASCII letters fold as
        // well.
        EXPECT_EQ(FindTextNoCase(QStringLiteral("B") + capital + QStringLiteral("C"), text, 1), 2) << b;
        EXPECT_EQ(FindTextNoCase(QString(small), QStringLiteral("x") + capital, 1), 2) << b;
    }
    // Each row is {small, capital} outside the 0xE0–0xFF block. FoldCapital maps the first byte's
    // character to the second.
    const int pairs[][2] = {{0x83, 0x81}, {0x90, 0x80}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D},
                            {0x9E, 0x8E}, {0x9F, 0x8F}, {0xA2, 0xA1}, {0xB3, 0xB2}, {0xB4, 0xA5},
                            {0xB8, 0xA8}, {0xBA, 0xAA}, {0xBC, 0xA3}, {0xBE, 0xBD}, {0xBF, 0xAF}};
    for (const auto &p : pairs) {
        EXPECT_EQ(FoldCapital(Cp1251(p[0])), Cp1251(p[1])) << p[0];
        EXPECT_EQ(FindTextNoCase(QString(Cp1251(p[1])), QString(Cp1251(p[0])), 1), 1) << p[0];
    }
    // Exactly 73 characters of the repertoire fold to another one.
    int folded = 0;
    for (int b = 0; b < 256; ++b)
        folded += FoldCapital(Cp1251(b)) != Cp1251(b);
    EXPECT_EQ(folded, 73);
    // Capitals do not fold to small letters; µ and letters outside the
    // repertoire only match themselves.
    EXPECT_EQ(FindTextNoCase(QStringLiteral("ж"), QStringLiteral("Ж"), 1), 1) << "both sides fold";
    EXPECT_EQ(FindTextNoCase(QStringLiteral("µ"), QStringLiteral("Μ"), 1), 0);
    EXPECT_EQ(FindTextNoCase(QStringLiteral("ä"), QStringLiteral("Ä"), 1), 0);
    EXPECT_EQ(FindTextNoCase(QStringLiteral("ä"), QStringLiteral("xä"), 1), 2);
}

TEST(FindTextNoCaseTest, PositionsAndBounds)
{
    // The text is 33 characters long, and "ёлку" starts at 14 and at 30. A search from 15 skips
    // the first one, and a search from 31 finds neither.
    const QString text = QStringLiteral("купили новую ёлку и ещё одну ёлку");
    EXPECT_EQ(FindTextNoCase(QStringLiteral("ЁЛКУ"), text, 1), 14);
    EXPECT_EQ(FindTextNoCase(QStringLiteral("ЁЛКУ"), text, 14), 14);
    EXPECT_EQ(FindTextNoCase(QStringLiteral("ЁЛКУ"), text, 15), 30);
    EXPECT_EQ(FindTextNoCase(QStringLiteral("ЁЛКУ"), text, 31), 0);
    EXPECT_EQ(FindTextNoCase(QStringLiteral("ЕЛКУ"), text, 1), 0) << "Е and Ё are different letters";
    // An empty pattern or an empty text gives 0, the same value as "not found".
    EXPECT_EQ(FindTextNoCase(QString(), text, 1), 0);
    EXPECT_EQ(FindTextNoCase(QStringLiteral("a"), QString(), 1), 0);
    EXPECT_EQ(FindTextNoCase(QStringLiteral("ОДНУ ЁЛКУ"), text, 1), 25);
    EXPECT_EQ(FindTextNoCase(text + QStringLiteral("!"), text, 1), 0) << "longer than the text";
    EXPECT_EQ(FindTextNoCase(QStringLiteral("Купили"), text, 1), 1);
    EXPECT_EQ(FindTextNoCase(QStringLiteral("ку"), text, 2), 16);
    // A start equal to the length can still match the last character. Any start past the end, or
    // below 1, returns 0.
    EXPECT_EQ(FindTextNoCase(QStringLiteral("у"), text, int(text.size())), int(text.size()));
    EXPECT_EQ(FindTextNoCase(QStringLiteral("у"), text, int(text.size()) + 1), 0);
    EXPECT_EQ(FindTextNoCase(QStringLiteral("у"), text, 0), 0);
}

// Swaps in a launcher that records each URL and reports success, so a click never opens a real
// program. The destructor puts the previous launcher back.
struct ShellRecorder {
    QStringList opened;
    TShellLauncher previous;
    ShellRecorder()
    {
        previous = SetShellLauncher([this](const QUrl &url) {
            opened << url.toString();
            return true;
        });
    }
    ~ShellRecorder() { SetShellLauncher(previous); }
};

TEST(FormCommonTest, AboutModeShowsNameVersionAndLinks)
{
    ShellRecorder shell;
    TFormCommon form;
    form.SetKeyPreview(true);
    TModalScript script;
    // The script's step runs while ShowModal's loop is running. It checks the form, clicks, and
    // then closes the form with Escape.
    script.Then([&](TForm &) {
        EXPECT_EQ(form.PanName->Caption(),
                  QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(" ") +
                      ProgramVersionText());
        // The version text has four dot-separated parts.
        EXPECT_EQ(ProgramVersionText().count(QLatin1Char('.')), 3);
        ASSERT_NE(form.LinkMail, nullptr);
        EXPECT_TRUE(form.LinkMail->Caption().startsWith(QStringLiteral("mailto:")));
        EXPECT_EQ(form.LinkMail->Align(), TAlign::alTop);
        EXPECT_EQ(form.LinkWeb->Align(), TAlign::alBottom);
        EXPECT_FALSE(form.Image1->Picture().isNull());
        SendClick(form.LinkMail);
        SendClick(form.LinkWeb);
        SendClick(form.Image1);
        // A screenshot is saved only when ZORBEL_SCREENSHOTS names a directory.
        const QString dir = qEnvironmentVariable("ZORBEL_SCREENSHOTS");
        if (!dir.isEmpty())
            form.grab().save(QDir(dir).filePath(QStringLiteral("about.png")));
        SendKeyToFocus(form, Qt::Key_Escape);
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_TRUE(script.Finished()) << script.Errors().join(QLatin1Char('\n')).toStdString();
    // The three clicks open the author's mail, the program's site and the maker's site, in the
    // order they were clicked.
    EXPECT_EQ(shell.opened, (QStringList{AuthorMailAddress, ProgramWebAddress, MakerWebAddress}));
}

TEST(FormCommonTest, PasswordModeReturnsOnEnterAndEscape)
{
    // Each key gets a fresh form, so the result of one key cannot leak into the next.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        TFormCommon form;
        // Showing EdPas and hiding the image puts the form in password mode.
        form.EdPas->SetVisible(true);
        form.Image1->SetVisible(false);
        form.SetCaption(QStringLiteral("Пароль"));
        form.SetWidth(200);
        form.EdPas->SetLeft(40);
        TModalScript script;
        script.Then([&](TForm &) {
            EXPECT_TRUE(test::ActivateWindow(&form));
            EXPECT_TRUE(form.EdPas->hasFocus());
            // Key code 0 with text sends each letter as typed text only.
            for (const QString &ch : {QStringLiteral("с"), QStringLiteral("е"), QStringLiteral("з")})
                SendKeyToFocus(form, 0, Qt::NoModifier, ch);
            SendKeyToFocus(form, key);
        });
        // Enter closes with mrOk and Escape with mrCancel. In both cases the typed text is still
        // in EdPas afterwards.
        EXPECT_EQ(form.ShowModal(), key == Qt::Key_Return ? mrOk : mrCancel);
        EXPECT_EQ(form.EdPas->Text(), QStringLiteral("сез"));
        EXPECT_EQ(form.LinkMail, nullptr) << "no links in password mode";
    }
}

TEST(UrllabelTest, HoverColoursAndClickOpensOnlyWebAndMail)
{
    ShellRecorder shell;
    TForm form;
    auto *label = new TUrllabel(&form, QStringLiteral("Url"));
    label->SetCaption(QStringLiteral("https://zorbel.example/help"));
    // A new label starts blue, underlined and with a hand cursor. Hovering turns it red, and
    // leaving turns it blue again.
    EXPECT_EQ(label->FontColor(), RGB(0, 0, 255));
    EXPECT_TRUE(label->Font().underline());
    EXPECT_EQ(label->Cursor(), crHandPoint);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(label, &enter);
    EXPECT_EQ(label->FontColor(), RGB(255, 0, 0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_EQ(label->FontColor(), RGB(0, 0, 255));
    // The form is shown first so that the label can take clicks.
    form.show();
    SendClick(label);
    // A local file path is not a web or mail address, so clicking it adds nothing to the record.
    label->SetCaption(QStringLiteral("C:\\Windows\\notepad.exe"));
    SendClick(label);
    EXPECT_EQ(shell.opened, QStringList{QStringLiteral("https://zorbel.example/help")});
}

} // namespace
} // namespace zorbel
