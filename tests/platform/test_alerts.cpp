/*
 * Opens a real message box through the alert presenter, dismisses it by key or mouse and checks
 * which button index comes back. A small coroutine waits for the presenter and keeps its answer in
 * a member, while the test body carries on and plays the user. The box is looked up among the
 * application's top-level widgets, so the checks see what is on screen and need no handle from the
 * presenter. Each row runs in a fixed order: present, inspect, prove that the event loop still
 * turns, dismiss, then wait for the answer and for the box to vanish.
 */
#include "platform/MessageBoxAlertPresenter.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <optional>

using namespace kindrel;

// Lets AlertStyle be used as a test data column. The macro has to stand outside every namespace,
// hence the fully qualified name.
Q_DECLARE_METATYPE(kindrel::AlertStyle)

namespace {

// The open alert, found the way a user would: the visible top-level box with its name.
QMessageBox* openAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The visibility check matters at the end of a row, where a box that is hidden but not yet
        // destroyed must no longer count as open.
        if (widget->objectName() == QLatin1String(MessageBoxAlertPresenter::kObjectName) &&
            widget->isVisible())
            return qobject_cast<QMessageBox*>(widget);
    }
    return nullptr;
}

QAbstractButton* buttonTitled(QMessageBox* box, const QString& title) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

} // namespace

class AlertsTest : public QObject {
    Q_OBJECT
private:
    // Empty until the alert is answered. The index 0 is a valid answer, so a plain int could not
    // tell "first button" from "no answer yet".
    std::optional<int> m_answer;

    // The alert is taken by value, so it lives in the coroutine's frame across the wait. The
    // presenter is a reference and must outlive the wait.
    QCoro::Task<> presentAndKeepAnswer(AlertPresenter& presenter, Alert alert) {
        m_answer = co_await presenter.present(std::move(alert));
    }

private slots:
    void init() { m_answer.reset(); }

    void messageBoxShowsAlertAndAnswersDismissingButton_data() {
        QTest::addColumn<AlertStyle>("style");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("dismissal"); // a button title, or "Return" / "Escape"
        QTest::addColumn<QStringList>("shownButtons");
        QTest::addColumn<int>("answer");

        // The answer column is the position in the button list handed to the presenter: with Save,
        // Discard, Cancel, a click on Cancel gives 2.
        const QStringList ok{QStringLiteral("OK")};
        const QStringList disableOrCancel{QStringLiteral("Disable"), QStringLiteral("Cancel")};
        const QStringList three{QStringLiteral("Save"), QStringLiteral("Discard"),
                                QStringLiteral("Cancel")};
        QTest::newRow("one button, clicked") << AlertStyle::Warning << ok << "OK" << ok << 0;
        QTest::newRow("one button, Escape") << AlertStyle::Warning << ok << "Escape" << ok << 0;
        QTest::newRow("default by Return")
            << AlertStyle::Informational << disableOrCancel << "Return" << disableOrCancel << 0;
        QTest::newRow("second by Escape")
            << AlertStyle::Informational << disableOrCancel << "Escape" << disableOrCancel << 1;
        QTest::newRow("second clicked")
            << AlertStyle::Warning << disableOrCancel << "Cancel" << disableOrCancel << 1;
        QTest::newRow("last of three clicked")
            << AlertStyle::Warning << three << "Cancel" << three << 2;
        // An empty list still produces a box that can be closed: it shows a single OK, which
        // answers 0.
        QTest::newRow("no buttons gives OK")
            << AlertStyle::Informational << QStringList() << "OK" << ok << 0;
    }
    void messageBoxShowsAlertAndAnswersDismissingButton() {
        QFETCH(AlertStyle, style);
        QFETCH(QStringList, buttons);
        QFETCH(QString, dismissal);
        QFETCH(QStringList, shownButtons);
        QFETCH(int, answer);

        MessageBoxAlertPresenter presenter;
        // The returned task is dropped on purpose of the flow: a QCoro task starts running at
        // once, so the box must already be open when the call returns, with no turn of the event
        // loop in between.
        presentAndKeepAnswer(presenter, {style, QStringLiteral("Device Removed"),
                                         QStringLiteral("Protection has been disabled."), buttons});
        QMessageBox* box = openAlert();
        QVERIFY(box);
        QCOMPARE(QApplication::activeModalWidget(), box);
        QCOMPARE(box->icon(),
                 style == AlertStyle::Warning ? QMessageBox::Warning : QMessageBox::Information);
        QCOMPARE(box->text(), QStringLiteral("Device Removed"));
        QCOMPARE(box->informativeText(), QStringLiteral("Protection has been disabled."));
        QStringList titles;
        for (QAbstractButton* button : box->buttons())
            titles.append(button->text());
        // The box may list its buttons in another order than they were given, so both lists are
        // sorted and the titles compared as a set. The row's answer index still refers to the
        // unsorted order.
        titles.sort();
        shownButtons.sort();
        QCOMPARE(titles, shownButtons);

        // The event loop keeps serving other work while the alert waits for the user.
        bool timerFired = false;
        QTimer::singleShot(0, this, [&] { timerFired = true; });
        QTRY_VERIFY(timerFired);
        QVERIFY(!m_answer);

        // Keys go to the box itself and not to a button, so these rows check which buttons act as
        // the default and as the escape button.
        if (dismissal == QLatin1String("Return"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (dismissal == QLatin1String("Escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QTest::mouseClick(buttonTitled(box, dismissal), Qt::LeftButton);
        QTRY_VERIFY(m_answer);
        QCOMPARE(*m_answer, answer);
        // The box may close slightly after the answer arrives, so its disappearance is waited for;
        // a leftover box would also be found by the next row.
        QTRY_VERIFY(!openAlert());
    }
};

KINDREL_TEST_MAIN(AlertsTest)
#include "test_alerts.moc"
