// The program's translation and Qt's own, chosen from the user's languages.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QTranslator;

namespace qmm {

// Installs, while it lives, the translation of the first of languages (as QLocale's
// uiLanguages names them: "de-DE", "de") that the program has, with Qt's own texts for it
// (its buttons and file dialogs). English is the program's own language: a language list that
// names English before any translated language keeps it.
class Translations {
public:
    explicit Translations(const QStringList& languages);
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // The language installed ("de"), or the empty text for English.
    const QString& Language() const { return m_language; }

private:
    std::unique_ptr<QTranslator> m_own;
    std::unique_ptr<QTranslator> m_qt;
    QString m_language;
};

}  // namespace qmm
