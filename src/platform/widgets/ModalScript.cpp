// Scripted answers to modal windows.
#include "platform/widgets/ModalScript.h"

#include "platform/widgets/Buttons.h"
#include "platform/widgets/StdCtrls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace zorbel {

// Looks for a TButton by object name first, then for a TButton whose caption equals name, and only
// then for a TSpeedButton by object name. Returns false when none of the three is found, and the
// form is left untouched.
bool PressButton(QWidget &form, const QString &name)
{
    TButton *button = form.findChild<TButton *>(name);
    if (!button)
        for (TButton *b : form.findChildren<TButton *>())
            if (b->Caption() == name)
                button = b;
    if (button) {
        button->Click();
        return true;
    }
    if (auto *speed = form.findChild<TSpeedButton *>(name)) {
        speed->Press();
        return true;
    }
    return false;
}

void SendKey(QWidget *widget, int qtKey, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QString typed = text;
    // A key sent without text gets the text a keyboard would produce for Return, Enter and Escape,
    // so handlers that read the event's text rather than its key code still react.
    if (typed.isEmpty() && (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter))
        typed = QStringLiteral("\r");
    else if (typed.isEmpty() && qtKey == Qt::Key_Escape)
        typed = QString(QChar(27));
    // The press can make the widget go away, for example when it closes its form, so the release
    // is sent only while the guarded pointer still holds the widget.
    QPointer<QWidget> target(widget);
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, typed);
    QApplication::sendEvent(widget, &press);
    if (target) {
        QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, typed);
        QApplication::sendEvent(target, &release);
    }
}

void SendKeyToFocus(QWidget &window, int qtKey, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QWidget *focus = window.focusWidget();
    SendKey(focus ? focus : &window, qtKey, modifiers, text);
}

void SendClick(QWidget *widget, QPoint pos, Qt::MouseButton button)
{
    // (-1, -1) asks for the widget's centre. The release carries no held buttons, because none is
    // down once it is up.
    if (pos == QPoint(-1, -1))
        pos = widget->rect().center();
    const QPointF local(pos), global(widget->mapToGlobal(pos));
    QPointer<QWidget> target(widget);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    if (target) {
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
}

TModalScript::TModalScript()
{
    // The handler is installed here and the previous one is restored in the destructor, which ties
    // the script to its scope. A nested script answers windows only while it exists, and the outer
    // one takes over again afterwards.
    previous_ = SetModalHandler([this](TForm &form) { Run(form); });
}

TModalScript::~TModalScript() { SetModalHandler(std::move(previous_)); }

TModalScript &TModalScript::Then(TStep step)
{
    steps_.push_back(std::move(step));
    return *this;
}

TModalScript &TModalScript::Press(const QString &button)
{
    return Then([this, button](TForm &form) {
        if (!PressButton(form, button))
            errors_ << QStringLiteral("no button \"%1\" in window \"%2\"").arg(button, form.Caption());
    });
}

TModalScript &TModalScript::Enter(const QString &edit, const QString &text, const QString &button)
{
    return Then([this, edit, text, button](TForm &form) {
        if (auto *e = form.findChild<TEdit *>(edit))
            e->SetText(text);
        else
            errors_ << QStringLiteral("no edit \"%1\" in window \"%2\"").arg(edit, form.Caption());
        if (!PressButton(form, button))
            errors_ << QStringLiteral("no button \"%1\" in window \"%2\"").arg(button, form.Caption());
    });
}

TModalScript &TModalScript::CloseWith(int result)
{
    return Then([result](TForm &form) { form.SetModalResult(result); });
}

TModalScript &TModalScript::CloseFromTitleBar()
{
    return Then([](TForm &form) { form.close(); });
}

void TModalScript::Run(TForm &form)
{
    TSeen seen;
    seen.Name = form.Name();
    seen.Caption = form.Caption();
    if (auto *message = form.findChild<TLabel *>(QStringLiteral("Message")))
        seen.Text = message->Caption();
    // The step is popped before it runs, and the record is reached by index afterwards. A step
    // that clicks a button can open another modal window, whose Run takes the next step and
    // appends its own record to seen_.
    const std::size_t slot = seen_.size();
    seen_.push_back(seen);
    if (steps_.empty()) {
        errors_ << QStringLiteral("unexpected window \"%1\": %2").arg(seen.Caption, seen.Text);
        // A window with no queued step is closed with mrCancel, so the code that opened it goes on
        // instead of waiting.
        form.SetModalResult(mrCancel);
    } else {
        TStep step = std::move(steps_.front());
        steps_.pop_front();
        step(form);
        // Every step must leave the window with a modal result; mrNone afterwards is logged as an
        // error.
        if (form.ModalResult() == mrNone)
            errors_ << QStringLiteral("window \"%1\" left open by its step").arg(seen.Caption);
    }
    // The result is read after the step has run, so the record shows how the window ended.
    seen_[slot].Result = form.ModalResult();
}

} // namespace zorbel
