#include "gui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qmm {

namespace {

// The build puts the .qm files here, made from translations/*.ts.
const QString kOwnTranslations = QStringLiteral(":/i18n");

}  // namespace

Translations::Translations(const QStringList& languages)
    : m_own(std::make_unique<QTranslator>()), m_qt(std::make_unique<QTranslator>()) {
    for (const QString& language : languages) {
        const QLocale locale(language);
        if (locale.language() == QLocale::English || locale.language() == QLocale::C) break;
        // Only the language itself: "de-AT" finds qmm_de, and the locale's own fallbacks (its
        // uiLanguages) would name English variants that are no translation.
        const QString name = QLocale::languageToCode(locale.language());
        if (!m_own->load(QStringLiteral("qmm_") + name, kOwnTranslations)) continue;
        m_language = name;
        QCoreApplication::installTranslator(m_own.get());
        // Qt's own texts are a nicety: a system without them shows its buttons in English.
        if (m_qt->load(QStringLiteral("qtbase_") + name,
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(m_qt.get());
        break;
    }
}

Translations::~Translations() {
    QCoreApplication::removeTranslator(m_qt.get());
    QCoreApplication::removeTranslator(m_own.get());
}

}  // namespace qmm
