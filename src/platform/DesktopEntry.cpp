/*
 * Reads and edits desktop entry text as a list of lines, and quotes or unquotes Exec arguments.
 * parse() splits the text and text() joins it again; lookups scan the lines afresh each time, so
 * no index has to be kept in step with edits. value() and setValue() both go through findKey(),
 * and so agree on which line holds a key. String escapes and Exec quoting are separate layers:
 * quote an argument first, then let setValue() escape the result.
 */
#include "platform/DesktopEntry.h"

namespace kindrel {

namespace {

const QString kMainGroup = QStringLiteral("[Desktop Entry]");

bool isGroupHeader(const QString& line) {
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

// The string escapes every value may carry; an unknown escape is kept as written.
QString unescaped(const QString& raw) {
    QString value;
    value.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // A backslash at the very end has nothing to escape and is kept, which also keeps the read
        // of the next character in range.
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            value += c;
            continue;
        }
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 's':
            value += QLatin1Char(' ');
            break;
        case 'n':
            value += QLatin1Char('\n');
            break;
        case 't':
            value += QLatin1Char('\t');
            break;
        case 'r':
            value += QLatin1Char('\r');
            break;
        case '\\':
            value += QLatin1Char('\\');
            break;
        default:
            value += c;
            value += next;
        }
    }
    return value;
}

// Reverses unescaped(): a backslash is doubled, so a literal \n typed as two characters does not
// come back as a line break.
QString escaped(const QString& value) {
    QString raw;
    raw.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            raw += QStringLiteral("\\\\");
            break;
        case '\n':
            raw += QStringLiteral("\\n");
            break;
        case '\t':
            raw += QStringLiteral("\\t");
            break;
        case '\r':
            raw += QStringLiteral("\\r");
            break;
        default:
            raw += c;
        }
    }
    // Leading spaces would be taken for the blank after "=".
    if (raw.startsWith(QLatin1Char(' ')))
        raw.replace(0, 1, QStringLiteral("\\s"));
    return raw;
}

} // namespace

DesktopEntry DesktopEntry::parse(const QByteArray& text) {
    DesktopEntry entry;
    if (text.isEmpty())
        return entry;
    // Splitting "a\n" gives "a" and an empty string. That last piece is no line of its own, so it
    // is dropped and the flag remembers the newline for text().
    entry.m_lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    entry.m_endsWithNewline = text.endsWith('\n');
    if (entry.m_endsWithNewline)
        entry.m_lines.removeLast();
    return entry;
}

QByteArray DesktopEntry::text() const {
    QByteArray text = m_lines.join(QLatin1Char('\n')).toUtf8();
    // An entry without lines gives empty text, not a lone newline.
    if (m_endsWithNewline && !m_lines.isEmpty())
        text += '\n';
    return text;
}

bool DesktopEntry::hasMainGroup() const {
    return mainGroupEnd() >= 0;
}

qsizetype DesktopEntry::mainGroupEnd() const {
    qsizetype end = -1;
    bool inMain = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (isGroupHeader(m_lines.at(i)))
            inMain = m_lines.at(i).trimmed() == kMainGroup;
        // Blank lines and comments inside the group count as well. With the header at index 0 and
        // the next group's header at index 4, the result is 4.
        if (inMain)
            end = i + 1;
    }
    return end;
}

std::optional<DesktopEntry::KeyLine> DesktopEntry::findKey(const QString& key) const {
    // A repeated key counts by its last line, as desktop environments read it.
    std::optional<KeyLine> found;
    bool inMain = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString& line = m_lines.at(i);
        if (isGroupHeader(line)) {
            inMain = line.trimmed() == kMainGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Only the text before the first "=" is the key, so a value may contain further "=" signs.
        // Comments are skipped, or "#Name=x" could be taken for a key.
        if (!inMain || line.trimmed().startsWith(QLatin1Char('#')) || equals < 0)
            continue;
        if (line.left(equals).trimmed() == key) {
            QString raw = line.mid(equals + 1);
            while (raw.startsWith(QLatin1Char(' ')) || raw.startsWith(QLatin1Char('\t')))
                raw.remove(0, 1);
            found = KeyLine{i, raw};
        }
    }
    return found;
}

std::optional<QString> DesktopEntry::value(const QString& key) const {
    const auto line = findKey(key);
    if (!line)
        return std::nullopt;
    return unescaped(line->rawValue);
}

void DesktopEntry::setValue(const QString& key, const QString& value) {
    const QString line = key + QLatin1Char('=') + escaped(value);
    if (const auto existing = findKey(key)) {
        // With a repeated key this changes the last line, the one value() reads, so the new value
        // takes effect; earlier duplicates stay.
        m_lines[existing->index] = line;
        return;
    }
    qsizetype end = mainGroupEnd();
    if (end < 0) {
        // The new header goes to the top, ahead of any other lines, and the key is then inserted
        // at index 1, directly below it.
        m_lines.prepend(kMainGroup);
        end = 1;
    }
    // Keep blank lines that separate the group from the next one after the new key.
    while (end > 0 && m_lines.at(end - 1).trimmed().isEmpty())
        --end;
    // Here end is at least 1, because the group's header is not blank and stops the loop above.
    m_lines.insert(end, line);
}

QString quotedExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    // Backslashes protect the characters that stay special inside double quotes, while "%" is
    // doubled because it starts a field code. For example, a$b% becomes "a\$b%%", and setValue()
    // then doubles that backslash in the file.
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

std::optional<QString> execProgram(const QString& exec) {
    const QString trimmed = exec.trimmed();
    QString program;
    if (trimmed.startsWith(QLatin1Char('"'))) {
        qsizetype i = 1;
        // Takes characters up to the closing quote; a backslash makes the next one literal, so an
        // escaped quote does not end the argument.
        for (; i < trimmed.size() && trimmed.at(i) != QLatin1Char('"'); ++i) {
            if (trimmed.at(i) == QLatin1Char('\\') && i + 1 < trimmed.size())
                ++i;
            program += trimmed.at(i);
        }
        // The scan ran off the end without meeting a closing quote.
        if (i == trimmed.size())
            return std::nullopt;
    } else {
        // Unquoted, the program ends at the first space: "app --new %U" gives "app".
        program = trimmed.section(QLatin1Char(' '), 0, 0);
    }
    // Undoes the doubling from quotedExecArgument(), for quoted and unquoted programs alike.
    program.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (program.isEmpty())
        return std::nullopt;
    return program;
}

} // namespace kindrel
