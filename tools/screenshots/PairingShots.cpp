// The pairing window's pictures: each page, and the code page after a code the backend does
// not know, driven through the window's own buttons against the simulators.
#include "Shots.h"

#include "support/PairingCodes.h"

#include "pairing/PairingViewModel.h"
#include "ui/pairing/PairingWindowView.h"

#include <QPushButton>
#include <QStackedWidget>

namespace kindrel::screenshots {

namespace {

PairingCodeCells cellsOf(const QString& code) {
    PairingCodeCells cells;
    for (int i = 0; i < kPairingCodeLength && i < code.size(); ++i)
        cells[i] = code.mid(i, 1);
    return cells;
}

QString pageOf(const PairingWindowView& window) {
    return window.findChild<QStackedWidget*>()->currentWidget()->objectName();
}

// Presses the shown page's button and waits for its request to end with the window on `page`
// (and with an error when `withError`).
bool press(Shots& shots, PairingWindowView& window, const char* button, const char* page,
           bool withError = false) {
    auto* pressed = window.findChild<QPushButton*>(QLatin1String(button));
    // The page renders the state just set before its button can be pressed.
    if (!shots.waitFor([&] { return pressed->isEnabled(); }))
        return false;
    pressed->click();
    const PairingViewModel& model = *window.viewModel();
    return shots.waitFor([&] {
        return pageOf(window) == QLatin1String(page) && !model.isLoading() &&
               model.error().has_value() == withError;
    });
}

} // namespace

void shootPairingWindow(Shots& shots) {
    if (!shots.resetState())
        return shots.fail(QStringLiteral("pairing window: daemon state"));
    const QString code = test::addPairingCode(shots.backend());
    if (code.isEmpty())
        return shots.fail(QStringLiteral("pairing window: a pairing code"));

    PairingWindowView window([] {});
    window.setWindowTitle(QStringLiteral("Pair Device"));
    window.show();
    const auto model = window.viewModel();
    for (int i = 0; i < 2; ++i)
        model->enterCellText(i, code.mid(i, 1));
    shots.waitFor([&] { return window.isVisible(); });
    shots.save(&window, QStringLiteral("pairing-code"));

    model->setCharacters(cellsOf(QStringLiteral("WX2Y")));
    if (!press(shots, window, "continueButton", "codeEntryPage", /*withError=*/true))
        return shots.fail(QStringLiteral("pairing window: the code page with an error"));
    shots.save(&window, QStringLiteral("pairing-code-error"));

    model->setCharacters(cellsOf(code));
    if (!press(shots, window, "continueButton", "confirmationPage"))
        return shots.fail(QStringLiteral("pairing window: the confirmation page"));
    model->setDeviceName(QStringLiteral("Study PC"));
    shots.save(&window, QStringLiteral("pairing-confirmation"));

    if (!press(shots, window, "connectButton", "successPage"))
        return shots.fail(QStringLiteral("pairing window: the success page"));
    shots.save(&window, QStringLiteral("pairing-success"));
}

} // namespace kindrel::screenshots
