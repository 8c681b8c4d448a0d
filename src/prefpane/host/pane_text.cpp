/*
 * Looks wordings up in the main bundle, falling back to the English itself without one, and fills
 * placeholders in the looked-up text.
 */
#include "prefpane/host/pane_text.h"

#include <string>

#include "platform/foundation/bundle.h"

QString paneText(std::string_view english, std::string_view table) {
    const platform::Bundle* bundle = platform::mainBundle();
    if (!bundle) return QString::fromUtf8(english.data(), static_cast<qsizetype>(english.size()));
    return QString::fromStdString(bundle->localizedString(english, table));
}

QString paneFormat(std::string_view english, std::initializer_list<QString> arguments, std::string_view table) {
    const QString format = paneText(english, table);
    QString out;
    auto next = arguments.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        const bool placeholder = format[i] == u'%' && i + 1 < format.size() &&
                                 (format[i + 1] == u'@' || format[i + 1] == u'd');
        // Inserted arguments are not scanned again. "%@ of %d" with only "a" gives "a of %d":
        // placeholders beyond the arguments stay as written, and surplus arguments are dropped.
        if (placeholder && next != arguments.end()) {
            out += *next++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}
