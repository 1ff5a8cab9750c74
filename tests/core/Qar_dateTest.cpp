// The date picker: results for accept, delete and cancel, month layout,
// month and year steps across year ends, the year edit, placement.
// With ZORBEL_SCREENSHOTS set to a folder the picker is saved as date-picker.png.
#include "core/Qar_date.h"

#include "platform/rtl/DateTime.h"
#include "platform/widgets/ModalScript.h"
#include "support/ActiveWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

namespace zorbel {
namespace {

// The reference cast throws std::bad_cast when a step is handed a window other than the date
// picker, so a wrong window fails that step.
TFormDate &Picker(TForm &form) { return dynamic_cast<TFormDate &>(form); }

// No zero padding: 29 February 2024 reads "2024-2-29", which is the form the step test compares
// against.
QString Ymd(TDateTime d)
{
    int y, m, day;
    DecodeDate(d, y, m, day);
    return QStringLiteral("%1-%2-%3").arg(y).arg(m).arg(day);
}

// The cell that shows a day of the calendar's month.
QPoint CellOfDay(const TQarCalendar &c, int day)
{
    // Row 0 holds the weekday names, so the search starts at row 1 and returns the first cell in
    // row order whose text is the day number.
    for (int row = 1; row < TQarCalendar::RowCount; ++row)
        for (int col = 0; col < TQarCalendar::ColCount; ++col)
            if (c.CellText(col, row) == QString::number(day))
                return {col, row};
    return {-1, -1};
}

TEST(PickDateTest, ReturnsTheChosenWholeDayOrTheSentinels)
{
    // The start carries 0.75 of a day (18:00) so that the first block can show that accepting
    // returns midnight of that day.
    const TDateTime start = EncodeDate(2026, 3, 10) + 0.75;
    {
        TModalScript script;
        script.Press(QStringLiteral("ButOk"));
        EXPECT_EQ(PickDate(false, true, start), EncodeDate(2026, 3, 10)) << "time of day dropped";
        EXPECT_TRUE(script.Finished());
        // FormDate points at the open picker only while it is shown (checked inside the next
        // block's step) and is null once it has closed.
        EXPECT_EQ(FormDate, nullptr);
    }
    {
        TModalScript script;
        script.Then([](TForm &f) {
            TFormDate &p = Picker(f);
            EXPECT_EQ(FormDate, &p);
            // The click goes to the centre of the cell's rectangle; the calendar's Day() must
            // follow before OK is pressed.
            const QPoint cell = CellOfDay(*p.Calendar, 21);
            const QRect r = p.Calendar->CellRect(cell.x(), cell.y());
            SendClick(p.Calendar, r.center());
            EXPECT_EQ(p.Calendar->Day(), 21);
            PressButton(f, QStringLiteral("ButOk"));
        });
        EXPECT_EQ(PickDate(false, true, start), EncodeDate(2026, 3, 21));
    }
    {
        TModalScript script;
        script.Then([](TForm &f) {
            TFormDate &p = Picker(f);
            // A true first argument shows the delete button; a false second argument hides the top
            // panel.
            EXPECT_TRUE(p.ButDel->isVisible());
            EXPECT_FALSE(p.PanTop->isVisible());
            PressButton(f, QStringLiteral("ButDel"));
        });
        EXPECT_EQ(PickDate(true, false, start), DateDeleted);
    }
    {
        TModalScript script;
        // This first step only checks and returns, so the first call below ends as cancelled and
        // the second call gets the Cancel press.
        script.Then([](TForm &f) { EXPECT_FALSE(Picker(f).ButDel->isVisible()); })
            .Press(QStringLiteral("ButCancel"));
        // The first window is left open by its step: closed as cancelled.
        EXPECT_EQ(PickDate(false, true, start), DateCancelled);
        EXPECT_EQ(PickDate(false, true, start), DateCancelled);
    }
    {
        // Escape cancels even with the delete button shown; Enter accepts.
        TModalScript script;
        // The three steps serve the three calls in order: Escape gives DateCancelled; Right moves
        // 10 March to 11 March and Return accepts it; the title-bar close gives DateCancelled.
        script.Then([](TForm &f) { SendKeyToFocus(f, Qt::Key_Escape); })
            .Then([](TForm &f) {
                SendKeyToFocus(f, Qt::Key_Right);
                SendKeyToFocus(f, Qt::Key_Return);
            })
            .CloseFromTitleBar();
        EXPECT_EQ(PickDate(true, true, start), DateCancelled);
        EXPECT_EQ(PickDate(true, true, start), EncodeDate(2026, 3, 11));
        EXPECT_EQ(PickDate(true, true, start), DateCancelled);
        EXPECT_TRUE(script.Finished()) << script.Errors().join(QLatin1Char('\n')).toStdString();
    }
    {
        // A double click on a day accepts it.
        TModalScript script;
        script.Then([](TForm &f) {
            TFormDate &p = Picker(f);
            const QPoint cell = CellOfDay(*p.Calendar, 2);
            const QPointF at = p.Calendar->CellRect(cell.x(), cell.y()).center();
            // A press precedes the double-click event, the order in which Qt delivers a real
            // double click; no OK press follows, so the double click itself ends the dialog with
            // day 2.
            QMouseEvent press(QEvent::MouseButtonPress, at, p.Calendar->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(p.Calendar, &press);
            QMouseEvent dbl(QEvent::MouseButtonDblClick, at, p.Calendar->mapToGlobal(at), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(p.Calendar, &dbl);
        });
        EXPECT_EQ(PickDate(false, true, start), EncodeDate(2026, 3, 2));
    }
}

TEST(PickDateTest, MonthLayoutPutsDayOneUnderItsWeekday)
{
    TModalScript script;
    script.Then([](TForm &f) {
        TQarCalendar &c = *Picker(f).Calendar;
        // 1 September 2024 is a Sunday: last column of the first week row.
        EXPECT_EQ(c.MonthOffset(), -5);
        EXPECT_EQ(c.CellText(6, 1), QStringLiteral("1"));
        EXPECT_EQ(c.CellText(0, 1), QString());
        EXPECT_EQ(c.CellText(0, 6), QStringLiteral("30"));
        EXPECT_EQ(c.CellText(0, 0), QStringLiteral("Пн"));
        EXPECT_EQ(c.CellText(6, 0), QStringLiteral("Вс"));
        // 2 September 2024: -5 + 0 + 7 = 2, column 0 of row 2.
        EXPECT_EQ(QPoint(c.Col(), c.Row()), QPoint(0, 2)) << "the 2nd, a Monday";
        // Empty cells refuse the selection.
        EXPECT_FALSE(c.MoveToCell(0, 1));
        EXPECT_EQ(c.Day(), 2);
        const QString dir = qEnvironmentVariable("ZORBEL_SCREENSHOTS");
        if (!dir.isEmpty()) {
            // The delete button is shown only for the screenshot, so the saved picture has every
            // button.
            Picker(f).ButDel->SetVisible(true);
            f.grab().save(QDir(dir).filePath(QStringLiteral("date-picker.png")));
        }
        // 1 April 2026 is a Wednesday.
        c.SetCalendarDate(EncodeDate(2026, 4, 1));
        EXPECT_EQ(c.MonthOffset(), -1);
        EXPECT_EQ(c.CellText(2, 1), QStringLiteral("1"));
        EXPECT_EQ(c.CellText(3, 5), QStringLiteral("30"));
        EXPECT_EQ(c.CellText(4, 5), QString());
    });
    // The result is not checked; the step leaves the window open, so it closes as cancelled.
    PickDate(false, true, EncodeDate(2024, 9, 2));
}

TEST(PickDateTest, MonthAndYearStepsCrossYearEndsAndClampTheDay)
{
    TModalScript script;
    script.Then([](TForm &f) {
        TFormDate &p = Picker(f);
        auto date = [&] { return Ymd(p.Calendar->CalendarDate()); };
        // 31 January plus one month clamps to 29 February; the clamped day is kept, so the next
        // ten steps land on 29 December, not 31.
        p.MonBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(date(), QStringLiteral("2024-2-29")) << "31 January, a month on, in a leap year";
        p.MonBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(date(), QStringLiteral("2024-2-29")) << "page steps do nothing";
        for (int i = 0; i < 10; ++i)
            p.MonBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(date(), QStringLiteral("2024-12-29"));
        // Passing December moves the year as well, and the year spinner, year edit and month
        // caption follow.
        p.MonBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(date(), QStringLiteral("2025-1-29"));
        EXPECT_EQ(p.UdY->Position(), 2025);
        EXPECT_EQ(p.EdY->Text(), QStringLiteral("2025"));
        EXPECT_EQ(p.PanMon->Caption(), QStringLiteral("Январь"));
        p.MonBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(date(), QStringLiteral("2024-12-29"));
        EXPECT_EQ(p.PanMon->Caption(), QStringLiteral("Декабрь"));

        p.Calendar->SetCalendarDate(EncodeDate(2024, 2, 29));
        p.UdY->SetPosition(2024);
        // From 29 February 2024 a year on clamps to 28 February 2025; the 28 is kept, so two steps
        // back give 2023-2-28 even though 2024 has a 29th.
        p.UdY->Step(TUDBtnType::btNext);
        EXPECT_EQ(date(), QStringLiteral("2025-2-28")) << "29 February a year on";
        p.UdY->Step(TUDBtnType::btPrev);
        p.UdY->Step(TUDBtnType::btPrev);
        EXPECT_EQ(date(), QStringLiteral("2023-2-28"));

        // The year edit takes digits only; Enter applies it without closing.
        EXPECT_TRUE(test::ActivateWindow(&f));
        p.EdY->SetFocus();
        p.EdY->selectAll();
        // While the year edit has focus, OK is not the default button, so Return applies the year
        // (2030, with x and ы dropped) and ModalResult stays zero.
        EXPECT_FALSE(p.ButOk->Default());
        for (const QString &ch : {QStringLiteral("2"), QStringLiteral("x"), QStringLiteral("0"),
                                  QStringLiteral("ы"), QStringLiteral("3"), QStringLiteral("0")})
            SendKey(p.EdY, 0, Qt::NoModifier, ch);
        EXPECT_EQ(p.EdY->Text(), QStringLiteral("2030"));
        SendKey(p.EdY, Qt::Key_Return);
        EXPECT_FALSE(f.ModalResult());
        EXPECT_EQ(date(), QStringLiteral("2030-2-28"));
        p.Calendar->SetFocus();
        // Focus back on the calendar makes OK the default button again.
        EXPECT_TRUE(p.ButOk->Default());

        p.ButToday->Click();
        EXPECT_EQ(p.Calendar->CalendarDate(), Date());
        EXPECT_TRUE(p.ButToday->Hint().startsWith(QStringLiteral("Today is ")));
        PressButton(f, QStringLiteral("ButCancel"));
    });
    EXPECT_EQ(PickDate(false, true, EncodeDate(2024, 1, 31)), DateCancelled);
}

TEST(PickDateTest, OpensBesideThePointer)
{
    // Far from the edges: right of and below the pointer... unless the
    // pointer's x exceeds the client width, then left of it.
    EXPECT_EQ(DatePickerPosition({400, 300}, 151, 180, 768), QPoint(249, 310));
    // Width 151, height 180: at x 400 the picker goes left, 400 - 151 = 249; at x 100, 100 - 151
    // would be negative, so it stays at 100; y is the pointer's plus 10.
    EXPECT_EQ(DatePickerPosition({100, 300}, 151, 180, 768), QPoint(100, 310)) << "near the left edge";
    // Below would end at 700 + 10 + 180 = 890, past 768, so it goes above: 700 - 10 - 180 = 510.
    EXPECT_EQ(DatePickerPosition({400, 700}, 151, 180, 768), QPoint(249, 510)) << "near the bottom: above";
}

} // namespace
} // namespace zorbel
