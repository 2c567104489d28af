#pragma once

#include "pairing/CodeEntryRules.h"
#include "pairing/PairingStep.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kindrel {

struct PairingResult;

// The state of one pairing window and its two actions: "Continue" previews the typed code
// with the backend, "Connect" pairs the computer, stores the result, configures the daemon, turns
// protection on and restarts the services that run while paired.
//
// Lifetime: a view model is always held by a shared pointer (create()). Each action keeps
// its own reference for as long as it runs, so a window that closes mid-request drops only
// its reference: the action runs to the end against the still-living model and the services,
// and the model goes away with the last reference. Nothing is left half-done because a window
// closed between the pair request and the daemon configuration.
//
// Observable fields are plain members behind getters; every assignment goes through a setter
// that emits changed(), equal value or not. Main thread only.
class PairingViewModel : public QObject, public std::enable_shared_from_this<PairingViewModel> {
    Q_OBJECT
public:
    static std::shared_ptr<PairingViewModel> create();
    // The model whose "Connect" runs at this moment, if any: the app pairs once at a time.
    static std::shared_ptr<PairingViewModel> pairingInProgress();
    // The model for a pairing window that opens now: the one whose pairing still runs (its
    // window was closed meanwhile), so the window shows that pairing's progress and outcome;
    // otherwise a fresh model.
    static std::shared_ptr<PairingViewModel> forNewWindow();

    const PairingCodeCells& characters() const { return m_characters; }
    std::optional<int> focusedIndex() const { return m_focusedIndex; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> error() const { return m_error; }
    const PairingStep& step() const { return m_step; }
    QString deviceName() const { return m_deviceName; }
    std::optional<QString> dnsInfo() const { return m_dnsInfo; }

    void setCharacters(PairingCodeCells characters);
    void setFocusedIndex(std::optional<int> index);
    void setError(std::optional<QString> error);
    void setStep(PairingStep step);
    void setDeviceName(QString name);

    // A cell's text changed (typing, pasting, deleting): applies the cell input rule to that
    // cell and to focusedIndex. The other cells are left alone. Returns what the rule decided,
    // so a view can move the keyboard focus on even when focusedIndex already named the next
    // cell (the user clicked back into an earlier cell and typed there). While an action runs
    // the cells are read-only: the code being checked or paired stays the code shown, and the
    // cell's own character comes back.
    CellInput enterCellText(int index, const QString& text);
    bool isCodeComplete() const { return isPairingCodeComplete(m_characters); }

    // Both actions do nothing while one of them runs (isLoading) or the code is incomplete;
    // "Connect" does nothing either while another model's pairing runs.
    // "Continue": previews the complete code; on success the confirmation step. Never throws.
    QCoro::Task<void> submitCode();
    // "Back": the code page again, without an error; the cells keep their characters.
    void back();
    // "Connect": pairs, stores, configures the daemon, enables protection, then success.
    // Failures of the pair request or of storing end it with error set. Never throws.
    QCoro::Task<void> confirmPairing();

signals:
    void changed();

private:
    PairingViewModel();

    void setIsLoading(bool loading);
    void setDnsInfo(std::optional<QString> info);

    // Steps of confirmPairing.
    void failPairing(const std::exception_ptr& failure);
    QCoro::Task<void> configureDaemon(PairingResult result);
    QCoro::Task<void> enableProtection();

    PairingCodeCells m_characters;
    std::optional<int> m_focusedIndex;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    PairingStep m_step;
    QString m_deviceName;
    std::optional<QString> m_dnsInfo;
};

} // namespace kindrel
