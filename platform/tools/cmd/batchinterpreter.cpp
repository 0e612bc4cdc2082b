/*
 * Runs a Windows batch script in a narrow subset of cmd's language on a POSIX system, refusing
 * anything outside that subset. run reads the script one line at a time through readLine. runLine
 * takes each line through decode, percent expansion, the special-character check, the "@" prefix
 * and echo, then passes the first word to execute, which dispatches to one of seven commands.
 * Ordinary command failures go through fail, which prints cmd's message, sets the error level to 1
 * and lets the script go on. refuse stores a reason and returns false; run then prints that reason
 * and stops with Refused. Variables, the current folder, the echo flag and the UTF-8 flag carry
 * over from line to line.
 */
#include "batchinterpreter.h"

#include "heldfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <vector>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longest decoded line, in QString characters, that decode lets through; readLine also sizes its
// read from it.
const int maxLineLength = 8191;

// Names the interpreter computes itself when they are not set.
const char *const dynamicNames[]
    = {"CD",     "ERRORLEVEL", "DATE",          "TIME",
       "RANDOM", "CMDCMDLINE", "CMDEXTVERSION", "HIGHESTNUMANODENUMBER"};

// Only space and tab separate words here; other whitespace counts as ordinary text.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Removes one quote at each end independently, so a leading quote alone or a trailing quote alone
// is also dropped.
QString stripSurroundingQuotes(QString text)
{
    if (text.startsWith(QLatin1Char('"')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('"')))
        text.chop(1);
    return text;
}

QString skipBlanks(const QString &text)
{
    int i = 0;
    while (i < text.size() && isBlank(text.at(i)))
        ++i;
    return text.mid(i);
}

QString trimTrailingBlanks(QString text)
{
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

BatchInterpreter::BatchInterpreter(const QString &scriptPath, const QString &parameters,
                                   QTextStream &out, QTextStream &err)
    : m_script(scriptPath)
    , m_parameterText(parameters)
    , m_out(out)
    , m_err(err)
    , m_cwd(QDir::cleanPath(QDir::currentPath()))
{
    // Variable names are matched without case. Each is stored under its uppercase key, with its
    // original spelling and its value as a pair. POSIX names that differ only in case collapse to
    // one entry.
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys())
        m_variables.insert(name.toUpper(), qMakePair(name, environment.value(name)));
}

int BatchInterpreter::run()
{
    // Parameters are split before the script is checked, so %1 to %9 index this word list, and a
    // refused parameter stops the run before any line is read.
    if (!splitWords(m_parameterText, &m_parameters)) {
        m_err << "cmd: the parameters: " << m_refusal << '\n';
        return Refused;
    }
    const QFileInfo script(m_script);
    if (!script.isFile()) {
        m_err << "The system cannot find the path specified.\n";
        return 1;
    }
    // The script stays where it was found, whatever CD does later.
    m_scriptFullPath = QDir::cleanPath(script.absoluteFilePath());
    // On Windows no name holds these, so "%~dp0" between quotes always names the script's own
    // folder; a path here that holds one could end the quoted text or name another folder.
    for (const QChar c : m_scriptFullPath) {
        if (c.unicode() < 32 || QStringLiteral("<>:\"\\|?*").contains(c)) {
            // Control characters are shown as escapes, so a tab appears as \x09.
            m_err << "cmd: " << m_script << ": the script's path holds \""
                  << (c.unicode() < 32
                          ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                          : QString(c))
                  << "\", which Windows does not allow in a name\n";
            return Refused;
        }
    }

    // offset is the byte position of the next line in the file; number counts lines from 1 for
    // refusal messages.
    qint64 offset = 0;
    for (int number = 1;; ++number) {
        QByteArray bytes;
        const Read read = readLine(&offset, &bytes);
        if (read == Read::End)
            break;
        // The script was deleted or became unreadable part way through; cmd's message is printed
        // and the error level reached so far is returned.
        if (read == Read::Gone) {
            m_err << "The batch file cannot be found.\n";
            break;
        }
        if (!runLine(bytes)) {
            m_err << "cmd: " << m_script << ", line " << number << ": " << m_refusal << '\n';
            return Refused;
        }
        // Both streams are flushed after every line, so each line's output appears before the next
        // line runs.
        m_out.flush();
        m_err.flush();
    }
    return m_errorLevel;
}

// The real interpreter opens the script (by the full path it found at the start) for every line
// and reads on from where it stopped, so a script can delete itself and end.
BatchInterpreter::Read BatchInterpreter::readLine(qint64 *offset, QByteArray *line) const
{
    QFile file(m_scriptFullPath);
    if (!file.open(QIODevice::ReadOnly))
        return Read::Gone;
    // A file cut shorter than offset reads as empty and ends the run like a normal end of file.
    if (!file.seek(*offset))
        return Read::End;
    // Room for the longest line in UTF-8 and its line end; a longer one is refused by decode.
    const QByteArray chunk = file.read(4 * maxLineLength + 3);
    if (chunk.isEmpty())
        return Read::End;
    // With no newline in the chunk, the whole chunk is the line. A last line without a final
    // newline ends this way, and the next call reads nothing and returns End.
    const int end = chunk.indexOf('\n');
    *line = end < 0 ? chunk : chunk.left(end);
    *offset += end < 0 ? chunk.size() : end + 1;
    return Read::Line;
}

bool BatchInterpreter::runLine(const QByteArray &bytes)
{
    QString text;
    if (!decode(bytes, &text))
        return false;
    QString line;
    if (!expand(text, &line) || !checkSpecialCharacters(line))
        return false;
    line = skipBlanks(line);
    // "@" only hides the echo of this one line; blanks on either side of it are skipped.
    const bool quiet = line.startsWith(QLatin1Char('@'));
    if (quiet)
        line = skipBlanks(line.mid(1));
    // A line of only blanks, or just "@", does nothing and leaves the error level alone.
    if (trimTrailingBlanks(line).isEmpty())
        return true;
    if (m_echo && !quiet)
        m_out << '\n' << m_cwd << '>' << line << '\n';

    int end = 0;
    // The command word ends at the first blank or tab, so "echo off" gives ECHO and "off". The
    // arguments lose their leading blanks but keep trailing ones.
    while (end < line.size() && !isBlank(line.at(end)))
        ++end;
    return execute(line.left(end), skipBlanks(line.mid(end)));
}

bool BatchInterpreter::decode(const QByteArray &bytes, QString *line)
{
    QByteArray text = bytes;
    // One carriage return before the newline is the CRLF line end; any other is refused below.
    if (text.endsWith('\r'))
        text.chop(1);
    if (text.contains('\r'))
        return refuse(QStringLiteral("a carriage return inside the line"));
    if (text.contains('\0'))
        return refuse(QStringLiteral("a zero byte in the line"));
    if (!m_utf8) {
        for (const char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return refuse(QStringLiteral("a byte outside ASCII before \"chcp 65001\" (the "
                                             "console would read it in its OEM code page)"));
        }
    }
    *line = QString::fromUtf8(text);
    // fromUtf8 replaces invalid sequences, so re-encoding and comparing catches them. For example,
    // a lone 0xE9 byte decodes to U+FFFD, which re-encodes as three different bytes.
    if (line->toUtf8() != text)
        return refuse(QStringLiteral("text that is not UTF-8"));
    // Counted in UTF-16 code units after decoding, so a character outside the Basic Multilingual
    // Plane counts as two.
    if (line->size() > maxLineLength)
        return refuse(QStringLiteral("a line longer than 8191 characters"));
    return true;
}

bool BatchInterpreter::expand(const QString &line, QString *expanded)
{
    // Expansion runs once over the whole line before the command is known; a value that holds "%"
    // is copied as it is and not expanded again.
    QString result;
    const QChar percent = QLatin1Char('%');
    for (int i = 0; i < line.size();) {
        const QChar c = line.at(i);
        if (c != percent) {
            result += c;
            ++i;
            continue;
        }
        const QChar next = i + 1 < line.size() ? line.at(i + 1) : QChar();
        if (next == percent) {
            result += percent;
            i += 2;
        } else if (next.isDigit() && next.unicode() < 128) {
            QString value;
            if (!modifiedParameter(next.digitValue(), QString(), false, &value))
                return false;
            result += value;
            i += 2;
        } else if (next == QLatin1Char('~')) {
            // Walks over the modifier letters up to the parameter digit. In "%~dpn1", j passes d,
            // p and n to reach 1, the modifiers are "dpn", and i moves past the digit.
            int j = i + 2;
            while (j < line.size() && !(line.at(j).isDigit() && line.at(j).unicode() < 128)) {
                if (!QStringLiteral("fdpnx").contains(line.at(j)))
                    return refuse(QStringLiteral("the parameter modifier \"%1\"").arg(line.at(j)));
                ++j;
            }
            if (j == line.size())
                return refuse(QStringLiteral("\"%~\" without a parameter number"));
            QString value;
            if (!modifiedParameter(line.at(j).digitValue(), line.mid(i + 2, j - i - 2), true,
                                   &value))
                return false;
            result += value;
            i = j + 1;
        } else if (next == QLatin1Char('*')) {
            return refuse(QStringLiteral("\"%*\""));
        } else {
            // Any other "%" starts a variable name running to the next "%", so "%PATH%" looks up
            // PATH; with no closing "%" the line is refused.
            const int close = line.indexOf(percent, i + 1);
            if (close < 0)
                return refuse(QStringLiteral("a \"%\" without its closing \"%\""));
            QString value;
            if (!variable(line.mid(i + 1, close - i - 1), &value))
                return false;
            result += value;
            i = close + 1;
        }
    }
    *expanded = result;
    return true;
}

bool BatchInterpreter::modifiedParameter(int index, const QString &modifiers, bool tilde,
                                         QString *value)
{
    // Parameters beyond those given expand to empty text, since value() returns an empty string
    // out of range.
    const QString raw = index == 0 ? m_script : m_parameters.value(index - 1);
    if (!tilde) {
        *value = raw;
        return true;
    }
    const QString unquoted = stripSurroundingQuotes(raw);
    // "%~1" with no letters, or an empty parameter, only drops the surrounding quotes.
    if (modifiers.isEmpty() || unquoted.isEmpty()) {
        *value = unquoted;
        return true;
    }
    // "%~f0" uses the path fixed when the run began, so a later CD does not change it. Other
    // parameters resolve against the current folder at the time of expansion.
    const QString full = index == 0 ? m_scriptFullPath : absolute(unquoted);
    const bool parts = modifiers.contains(QLatin1Char('d')) || modifiers.contains(QLatin1Char('p'))
        || modifiers.contains(QLatin1Char('n')) || modifiers.contains(QLatin1Char('x'));
    // Only "f" among the letters gives the full path.
    if (!parts) {
        *value = full;
        return true;
    }
    // For "/home/u/run.cmd", folder is "/home/u/", name is "run.cmd" and dot is 3. The pieces
    // always join in the order folder, name, extension, whatever order the letters come in, so
    // "%~xn1" gives "run.cmd".
    const int slash = full.lastIndexOf(QLatin1Char('/'));
    const QString folder = full.left(slash + 1);
    const QString name = full.mid(slash + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    QString result;
    // There are no drive letters here: "d" adds nothing.
    if (modifiers.contains(QLatin1Char('p')))
        result += folder;
    if (modifiers.contains(QLatin1Char('n')))
        result += dot < 0 ? name : name.left(dot);
    if (modifiers.contains(QLatin1Char('x')))
        result += dot < 0 ? QString() : name.mid(dot);
    *value = result;
    return true;
}

bool BatchInterpreter::variable(const QString &name, QString *value)
{
    // Substring and replacement forms such as "%A:~0,3%" and "%A:x=y%" hold ":" and are refused.
    if (name.contains(QLatin1Char(':')))
        return refuse(QStringLiteral("the substring or replacement form \"%%1%\"").arg(name));
    const QString key = name.toUpper();
    const auto found = m_variables.constFind(key);
    if (found != m_variables.constEnd()) {
        *value = found->second;
        return true;
    }
    // A variable that is set wins even under one of these names. An unset name that cmd would
    // compute is refused, while any other unset name expands to empty text.
    for (const char *dynamic : dynamicNames) {
        if (key == QLatin1String(dynamic))
            return refuse(QStringLiteral("the dynamic variable \"%1\"").arg(name));
    }
    value->clear();
    return true;
}

bool BatchInterpreter::checkSpecialCharacters(const QString &line)
{
    // Each quote toggles the quoted state, so a&b between quotes passes while an unquoted a&b is
    // refused.
    bool quoted = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && QStringLiteral("&|<>^()").contains(c))
            return refuse(QStringLiteral("\"%1\" outside double quotes").arg(c));
    }
    if (quoted)
        return refuse(QStringLiteral("double quotes that do not pair up"));
    return true;
}

bool BatchInterpreter::execute(const QString &command, const QString &arguments)
{
    // Command names match without case; anything else, including a program to run, is refused.
    const QString name = command.toUpper();
    if (name == QLatin1String("ECHO"))
        return echo(arguments);
    if (name == QLatin1String("TIMEOUT"))
        return timeout(arguments);
    if (name == QLatin1String("CHCP"))
        return chcp(arguments);
    if (name == QLatin1String("SET"))
        return set(arguments);
    if (name == QLatin1String("CD"))
        return cd(arguments);
    if (name == QLatin1String("RD"))
        return rd(arguments);
    if (name == QLatin1String("DEL"))
        return del(arguments);
    return refuse(QStringLiteral("\"%1\" is not a command this interpreter knows").arg(command));
}

bool BatchInterpreter::echo(const QString &arguments)
{
    // Accepts only ON or OFF in any case, with trailing blanks allowed; ECHO does not change the
    // error level.
    const QString state = trimTrailingBlanks(arguments).toUpper();
    if (state == QLatin1String("OFF"))
        m_echo = false;
    else if (state == QLatin1String("ON"))
        m_echo = true;
    else
        return refuse(QStringLiteral("ECHO other than ECHO OFF or ECHO ON"));
    return true;
}

bool BatchInterpreter::timeout(const QString &arguments)
{
    const QStringList parts
        = trimTrailingBlanks(arguments).split(QRegularExpression(QStringLiteral("[ \\t]+")));
    // Accepts exactly "/T" and 1 to 5 digits, so "/t 30" or "/T 007" pass, while "/T -1" or an
    // extra "/NOBREAK" is refused.
    bool number = parts.size() == 2 && parts.at(0).toUpper() == QLatin1String("/T");
    const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    number = number && digits.match(parts.at(1)).hasMatch();
    if (!number)
        return refuse(QStringLiteral("TIMEOUT other than TIMEOUT /T with 0 to 99999 seconds"));
    const int seconds = parts.at(1).toInt();
    m_out << "\nWaiting for " << seconds << " seconds, press a key to continue ..." << Qt::flush;
    // No key is read; the thread sleeps for the whole count.
    QThread::sleep(static_cast<unsigned long>(seconds));
    m_out << '\n';
    m_errorLevel = 0;
    return true;
}

bool BatchInterpreter::chcp(const QString &arguments)
{
    if (trimTrailingBlanks(arguments) != QLatin1String("65001"))
        return refuse(QStringLiteral("a code page other than 65001"));
    // From here on, decode accepts bytes outside ASCII, as long as the line is valid UTF-8.
    m_utf8 = true;
    m_out << "Active code page: 65001\n";
    m_errorLevel = 0;
    return true;
}

bool BatchInterpreter::set(const QString &arguments)
{
    if (arguments.isEmpty())
        return refuse(QStringLiteral("SET without an assignment"));
    if (arguments.startsWith(QLatin1Char('/')))
        return refuse(QStringLiteral("SET with a switch"));
    if (arguments.startsWith(QLatin1Char('"')))
        return refuse(QStringLiteral("the quoted form of SET"));
    const int equals = arguments.indexOf(QLatin1Char('='));
    // Both a missing "=" and a name-less "=x" are refused.
    if (equals <= 0)
        return refuse(QStringLiteral("SET without NAME=value"));
    const QString name = arguments.left(equals);
    for (const QChar c : name) {
        if (isBlank(c) || c == QLatin1Char('"'))
            return refuse(QStringLiteral("a variable name with blanks or quotes"));
    }
    // Everything after "=" is the value, trailing blanks included. An empty value deletes the
    // variable, and a non-empty one stores the name as written under its uppercase key; SET never
    // changes the error level.
    const QString value = arguments.mid(equals + 1);
    if (value.isEmpty())
        m_variables.remove(name.toUpper());
    else
        m_variables.insert(name.toUpper(), qMakePair(name, value));
    return true;
}

bool BatchInterpreter::cd(const QString &text)
{
    const QString arguments = trimTrailingBlanks(text);
    if (arguments.isEmpty())
        return refuse(QStringLiteral("CD without a path"));
    if (arguments.startsWith(QLatin1Char('/')))
        return refuse(QStringLiteral("CD with a switch (a path beginning with \"/\" must be "
                                     "quoted)"));
    QString path = arguments;
    // Every quote is removed wherever it sits. A path made only of quotes counts as not found,
    // which sets error level 1 without stopping the script.
    path.remove(QLatin1Char('"'));
    if (path.isEmpty()) {
        fail(QStringLiteral("The system cannot find the path specified."));
        return true;
    }
    const QString target = absolute(path);
    const QFileInfo info(target);
    if (!info.exists()) {
        fail(QStringLiteral("The system cannot find the path specified."));
    } else if (!info.isDir()) {
        fail(QStringLiteral("The directory name is invalid."));
    } else {
        // Moves both m_cwd and the process's current folder, so later relative paths and QDir
        // agree.
        m_cwd = target;
        QDir::setCurrent(target);
        m_errorLevel = 0;
    }
    return true;
}

bool BatchInterpreter::words(const QString &arguments, Words *result)
{
    QStringList raw;
    if (!splitWords(arguments, &raw))
        return false;
    for (QString word : raw) {
        // A word starting with "/" is a switch and may not hold quotes. Any other word loses all
        // its quotes, so a quoted "/tmp" counts as a path.
        if (word.startsWith(QLatin1Char('/'))) {
            if (word.contains(QLatin1Char('"')))
                return refuse(QStringLiteral("a switch with double quotes"));
            result->switches.append(word);
        } else {
            result->paths.append(word.remove(QLatin1Char('"')));
        }
    }
    return true;
}

// Words at blanks and tabs outside double quotes, the quotes kept, as the interpreter splits
// parameters. Its other separators (",", ";", "=") are refused rather than taken.
bool BatchInterpreter::splitWords(const QString &text, QStringList *words)
{
    QString word;
    bool inWord = false;
    bool quoted = false;
    // Runs one step past the end so the last word is stored there. For example, a "b c" d gives a,
    // "b c" and d with quotes kept. An unmatched quote runs to the end of the text.
    for (int i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const QChar c = end ? QChar() : text.at(i);
        if (end || (!quoted && isBlank(c))) {
            if (inWord)
                words->append(word);
            word.clear();
            inWord = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && QStringLiteral(",;=").contains(c))
            return refuse(QStringLiteral("\"%1\" outside double quotes").arg(c));
        inWord = true;
        word += c;
    }
    return true;
}

QString BatchInterpreter::absolute(const QString &path) const
{
    // ".." is resolved in the text, as Windows resolves it, never through a link.
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    return QDir::cleanPath(m_cwd + QLatin1Char('/') + path);
}

bool BatchInterpreter::rd(const QString &arguments)
{
    Words w;
    if (!words(arguments, &w))
        return false;
    bool recursive = false;
    bool quiet = false;
    for (const QString &s : w.switches) {
        const QString name = s.toUpper();
        // Each of /S and /Q may appear once in any case; a repeat or any other switch is refused.
        if (name == QLatin1String("/S") && !recursive)
            recursive = true;
        else if (name == QLatin1String("/Q") && !quiet)
            quiet = true;
        else
            return refuse(QStringLiteral("the RD switch \"%1\"").arg(s));
    }
    if (!recursive || !quiet)
        return refuse(QStringLiteral("RD without both /S and /Q"));
    if (w.paths.size() > 1)
        return refuse(QStringLiteral("RD with more than one path"));
    if (w.paths.isEmpty()) {
        fail(QStringLiteral("The syntax of the command is incorrect."));
        return true;
    }
    if (w.paths.first().isEmpty()) {
        fail(QStringLiteral("The system cannot find the path specified."));
        return true;
    }
    const QString target = absolute(w.paths.first());
    // The root is reported as denied before anything is opened.
    if (target == QLatin1String("/")) {
        fail(QStringLiteral("Access is denied."));
        return true;
    }
    // Taken as what lies there now and removed through what was opened, as rd does: a link or
    // junction goes as itself, nothing inside a folder is reached through a link.
    const HeldFolder held = HeldFolder::open(target);
    switch (held.kind()) {
    case HeldFolder::Missing:
        fail(QStringLiteral("The system cannot find the file specified."));
        return true;
    case HeldFolder::Failed:
        fail(QStringLiteral("Access is denied."));
        return true;
    case HeldFolder::File:
        fail(QStringLiteral("The directory name is invalid."));
        return true;
    case HeldFolder::Link: {
        // A link to a folder goes as a link; a broken one too, it cannot hold anything.
        struct stat linked;
        // stat follows the link. If the link leads to something that is not a folder, that is
        // reported as an invalid directory. A link to a folder, or one that leads nowhere (stat
        // fails), is removed as the link itself.
        if (::stat(nativePath(target).constData(), &linked) == 0 && !S_ISDIR(linked.st_mode))
            fail(QStringLiteral("The directory name is invalid."));
        else if (!held.removeSelf())
            fail(QStringLiteral("Access is denied."));
        else
            m_errorLevel = 0;
        return true;
    }
    case HeldFolder::Folder:
        break;
    }
    // The observer prints each failure as it happens; here only the overall result sets the error
    // level.
    m_errorLevel = removeTree(held) ? 0 : 1;
    return true;
}

bool BatchInterpreter::removeTree(const HeldFolder &folder)
{
    HeldFolder::Observer observer;
    observer.failed = [this](const QString &path, HeldFolder::Failure failure) {
        switch (failure) {
        case HeldFolder::AccessDenied:
            m_err << path << " - Access is denied.\n";
            break;
        case HeldFolder::NotEmpty:
            m_err << path << " - The directory is not empty.\n";
            break;
        case HeldFolder::OutOfHandles:
            m_err << path << " - The system cannot open the file.\n";
            break;
        }
    };
    const QString top = folder.path();
    // With the current folder outside the tree, the contents go first and then the folder itself,
    // and both must succeed. Appending "/" keeps "/a/bc" from counting as inside "/a/b".
    if (m_cwd != top && !m_cwd.startsWith(top + QLatin1Char('/'))) {
        const bool emptied = folder.removeContents(&observer);
        return folder.removeSelf(&observer) && emptied;
    }
    // Windows keeps the current folder open, so it and the folders it lies in stay; the rest goes.
    const QStringList chain = m_cwd == top
        ? QStringList()
        : m_cwd.mid(top.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    std::vector<HeldFolder> below;
    const HeldFolder *level = &folder;
    QStringList stayed {top};
    for (const QString &name : chain) {
        for (const HeldFolder::Entry &entry : level->entries()) {
            if (entry.name != name)
                level->removeEntry(entry.name, entry.type, &observer);
        }
        below.push_back(level->child(name));
        // level is taken again after push_back, because growing the vector can move the held
        // folders it points into.
        level = &below.back();
        // If the next folder on the way down cannot be held, the removal stops there and reports
        // failure without further messages.
        if (!level->isHeld())
            return false;
        stayed.prepend(level->path());
    }
    level->removeContents(&observer);
    m_err << stayed.takeFirst()
          << " - The process cannot access the file because it is being used by another "
             "process.\n";
    for (const QString &path : stayed)
        m_err << path << " - The directory is not empty.\n";
    return false;
}

bool BatchInterpreter::del(const QString &arguments)
{
    Words w;
    if (!words(arguments, &w))
        return false;
    if (!w.switches.isEmpty())
        return refuse(QStringLiteral("DEL with a switch (a path beginning with \"/\" must be "
                                     "quoted)"));
    if (w.paths.size() > 1)
        return refuse(QStringLiteral("DEL with more than one path"));
    if (w.paths.isEmpty()) {
        fail(QStringLiteral("The syntax of the command is incorrect."));
        return true;
    }
    const QString path = w.paths.first();
    // Wildcards are refused before the empty check, so "*" alone is refused rather than failed.
    if (path.contains(QLatin1Char('*')) || path.contains(QLatin1Char('?')))
        return refuse(QStringLiteral("DEL with wildcards"));
    if (path.isEmpty()) {
        fail(QStringLiteral("The system cannot find the path specified."));
        return true;
    }
    const QString target = absolute(path);
    const QByteArray native = nativePath(target);
    struct stat entry;
    // lstat does not follow links, so a link is found as itself; any failure to find the path sets
    // error level 0.
    if (::lstat(native.constData(), &entry) != 0) {
        // DEL leaves the exit code alone when it finds nothing.
        m_err << "Could Not Find " << target << '\n';
        m_errorLevel = 0;
        return true;
    }
    struct stat linked;
    // A folder, or a link that leads to a folder, is refused. A link to a file, or one that leads
    // nowhere, is unlinked itself and never its target.
    const bool folder = S_ISDIR(entry.st_mode)
        || (S_ISLNK(entry.st_mode) && ::stat(native.constData(), &linked) == 0
            && S_ISDIR(linked.st_mode));
    if (folder)
        return refuse(QStringLiteral("DEL on a folder (it would ask before emptying it)"));
    if (::unlink(native.constData()) != 0)
        fail(QStringLiteral("Access is denied."));
    else
        m_errorLevel = 0;
    return true;
}

void BatchInterpreter::fail(const QString &message)
{
    // Callers return true after this, so the script goes on with error level 1.
    m_err << message << '\n';
    m_errorLevel = 1;
}

bool BatchInterpreter::refuse(const QString &reason)
{
    // Returns false so callers can pass it straight up; run prints the stored reason with the
    // script name and line number, then stops.
    m_refusal = reason;
    return false;
}
