// kindrel-demo-pair CODE: pairs this computer from the command line through the same view model
// the pairing window drives ("Continue", then "Connect"), against the configured backend and
// daemon. The demo uses it to reach the paired state before starting the app.
#include "pairing/PairingViewModel.h"
#include "foundation/ErrorDescription.h"
#include "foundation/TaskStarter.h"

#include <QCoreApplication>

#include <cstdio>

using namespace kindrel;

namespace {

void print(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

QCoro::Task<void> pair(std::shared_ptr<PairingViewModel> model) {
    co_await model->submitCode();
    if (model->error()) {
        print(QStringLiteral("kindrel-demo-pair: %1").arg(*model->error()));
        QCoreApplication::exit(1);
        co_return;
    }
    co_await model->confirmPairing();
    const auto* success = model->step().as<PairingStep::Success>();
    if (!success) {
        print(QStringLiteral("kindrel-demo-pair: %1")
                  .arg(model->error().value_or(QStringLiteral("pairing failed"))));
        QCoreApplication::exit(1);
        co_return;
    }
    print(QStringLiteral("kindrel-demo-pair: paired with %1").arg(success->profileName));
    if (model->dnsInfo())
        print(QStringLiteral("kindrel-demo-pair: %1").arg(*model->dnsInfo()));
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2 || arguments.at(1).size() != kPairingCodeLength) {
        print(QStringLiteral("usage: kindrel-demo-pair CODE (the four-character pairing code)"));
        return 2;
    }
    auto model = PairingViewModel::create();
    for (int i = 0; i < kPairingCodeLength; ++i)
        model->enterCellText(i, arguments.at(1).mid(i, 1));
    // Queued by startTask, so the task's exit() comes after exec() has started.
    startTask(
        &app, [model] { return pair(model); },
        [](const std::exception_ptr& error) {
            print(QStringLiteral("kindrel-demo-pair: %1").arg(errorDescription(error)));
            QCoreApplication::exit(1);
        });
    return app.exec();
}
