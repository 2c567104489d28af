#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kindrel {

// A desktop entry file (the freedesktop.org ".desktop" format), kept line by line so that
// changing one key leaves every other line, comment and group exactly as it was.
class DesktopEntry {
public:
    static DesktopEntry parse(const QByteArray& text);
    QByteArray text() const;

    // Whether the file has the "[Desktop Entry]" group; without it the file is no entry at all.
    bool hasMainGroup() const;
    // A key of the "[Desktop Entry]" group with string escapes (\s, \n, \t, \r, \\) undone.
    std::optional<QString> value(const QString& key) const;
    // Replaces the key's line in the "[Desktop Entry]" group, or adds one at the group's end
    // (adding the group first when the file has none).
    void setValue(const QString& key, const QString& value);

private:
    struct KeyLine {
        qsizetype index = -1;
        QString rawValue;
    };
    std::optional<KeyLine> findKey(const QString& key) const;
    // The index after the main group's last line, or -1 without the group.
    qsizetype mainGroupEnd() const;

    QStringList m_lines;
    bool m_endsWithNewline = true;
};

// The Exec key's quoting: one argument quoted so that no character of it is special.
QString quotedExecArgument(const QString& argument);
// The program an Exec value runs (its first argument, unquoted), or nullopt when the value
// does not parse (an unterminated quote).
std::optional<QString> execProgram(const QString& exec);

} // namespace kindrel
