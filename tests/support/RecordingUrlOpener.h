#pragma once

#include "platform/UrlOpener.h"

#include <QList>
#include <QUrl>

namespace kindrel::test {

// Records the URLs the app asks to open instead of starting a browser.
class RecordingUrlOpener final : public UrlOpener {
public:
    QList<QUrl> opened() const { return m_opened; }

    bool open(const QUrl& url) override {
        m_opened.append(url);
        return true;
    }

private:
    QList<QUrl> m_opened;
};

} // namespace kindrel::test
