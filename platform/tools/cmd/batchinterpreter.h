#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>

// Runs one batch script with the command interpreter's rules for the commands it knows, and
// refuses everything else (README.md beside this file lists both).
class HeldFolder;

class BatchInterpreter
{
public:
    enum { Refused = 255 };

    BatchInterpreter(const QString &scriptPath, const QString &parameters, QTextStream &out,
                     QTextStream &err);

    // Runs the script from its first line; returns the process's exit code.
    int run();

private:
    enum class Read { Line, End, Gone };
    Read readLine(qint64 *offset, QByteArray *line) const;

    // Each returns false when the line lies outside what the interpreter knows, with the
    // reason in m_refusal.
    bool runLine(const QByteArray &bytes);
    bool decode(const QByteArray &bytes, QString *line);
    bool expand(const QString &line, QString *expanded);
    bool modifiedParameter(int index, const QString &modifiers, bool tilde, QString *value);
    bool variable(const QString &name, QString *value);
    bool checkSpecialCharacters(const QString &line);
    bool execute(const QString &command, const QString &arguments);
    bool echo(const QString &arguments);
    bool timeout(const QString &arguments);
    bool chcp(const QString &arguments);
    bool set(const QString &arguments);
    bool cd(const QString &arguments);
    bool rd(const QString &arguments);
    bool del(const QString &arguments);
    bool refuse(const QString &reason);

    // Words of an RD or DEL line: switches (unquoted, beginning with "/") and the one path.
    struct Words
    {
        QStringList switches;
        QStringList paths;
    };
    bool words(const QString &arguments, Words *result);
    bool splitWords(const QString &text, QStringList *words);
    QString absolute(const QString &path) const;
    bool removeTree(const HeldFolder &folder);
    void fail(const QString &message);

    QString m_script;
    QString m_scriptFullPath;
    QString m_parameterText;
    QStringList m_parameters;
    QTextStream &m_out;
    QTextStream &m_err;
    QHash<QString, QPair<QString, QString>> m_variables; // upper-case name -> (name, value)
    QString m_cwd;
    QString m_refusal;
    bool m_echo = true;
    bool m_utf8 = false;
    int m_errorLevel = 0;
};
