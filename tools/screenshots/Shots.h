#pragma once

#include <QString>

class QWidget;

namespace kindrel::shots {

// Writes pictures of widgets in one variant of the palette ("light" or "dark").
class ShotWriter {
public:
    ShotWriter(QString directory, QString variant);
    // Lays the widget out, renders it and writes <directory>/<name>-<variant>.png.
    void save(QWidget* widget, const QString& name) const;

private:
    QString m_directory;
    QString m_variant;
};

// One function per window; each puts its views in their main states and saves them.
void updatesShots(const ShotWriter& shots);

} // namespace kindrel::shots
