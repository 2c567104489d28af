/*
 * Holds what the pairing window shows and announces each change through changed(). Typed text goes
 * through enterCellText into the code cells; once the code is complete, submitCode asks
 * PairingService for a preview and moves to the confirmation page or sets an error. The loading
 * flag locks the cells and blocks a second submission meanwhile.
 */
#include "pairing/PairingViewModel.h"

#include "pairing/PairingService.h"
#include "platform/AppInfo.h"
#include "foundation/ErrorDescription.h"

namespace kindrel {

std::shared_ptr<PairingViewModel> PairingViewModel::create() {
    return std::shared_ptr<PairingViewModel>(new PairingViewModel);
}

std::shared_ptr<PairingViewModel> PairingViewModel::forNewWindow() {
    if (auto running = pairingInProgress())
        return running;
    return create();
}

PairingViewModel::PairingViewModel()
    : m_deviceName(AppInfo::machineName()) {}

void PairingViewModel::setCharacters(PairingCodeCells characters) {
    m_characters = std::move(characters);
    emit changed();
}

void PairingViewModel::setFocusedIndex(std::optional<int> index) {
    m_focusedIndex = index;
    emit changed();
}

void PairingViewModel::setIsLoading(bool loading) {
    m_isLoading = loading;
    emit changed();
}

void PairingViewModel::setError(std::optional<QString> error) {
    m_error = std::move(error);
    emit changed();
}

void PairingViewModel::setStep(PairingStep step) {
    m_step = std::move(step);
    emit changed();
}

void PairingViewModel::setDeviceName(QString name) {
    m_deviceName = std::move(name);
    emit changed();
}

void PairingViewModel::setDnsInfo(std::optional<QString> info) {
    m_dnsInfo = std::move(info);
    emit changed();
}

CellInput PairingViewModel::enterCellText(int index, const QString& text) {
    if (index < 0 || index >= kPairingCodeLength)
        return {};
    // Returns the stored character with no focus move, so input during a request changes nothing.
    if (m_isLoading)
        return CellInput{m_characters[index], std::nullopt};
    const CellInput input = applyCellInput(index, text);
    // Edited as a copy and handed back through setCharacters, so that the change is announced.
    PairingCodeCells characters = m_characters;
    characters[index] = input.character;
    setCharacters(std::move(characters));
    if (input.nextFocusedIndex)
        setFocusedIndex(input.nextFocusedIndex);
    return input;
}

QCoro::Task<void> PairingViewModel::submitCode() {
    // One action at a time: a second click while a request runs is ignored.
    if (!isCodeComplete() || m_isLoading)
        co_return;
    // Keeps the model alive across the co_await even if the window lets go of it. It needs a
    // shared_ptr owner, which create() provides.
    const auto keepAlive = shared_from_this();
    setIsLoading(true);
    setError(std::nullopt);
    std::exception_ptr failure;
    try {
        PairingPreviewResponse preview =
            co_await PairingService::shared().previewPairing(pairingCode(m_characters));
        setStep(PairingStep::confirmation(std::move(preview)));
    } catch (...) {
        failure = std::current_exception();
    }
    // Set before loading ends, so a listener that sees loading finish also finds the error.
    if (failure)
        setError(errorDescription(failure));
    setIsLoading(false);
}

// The typed characters stay, so the user returns to the code as entered.
void PairingViewModel::back() {
    setError(std::nullopt);
    setStep(PairingStep::codeEntry());
}

} // namespace kindrel
