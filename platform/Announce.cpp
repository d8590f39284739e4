// SPDX-License-Identifier: GPL-3.0-or-later
#include "Announce.h"

#include <QAccessible>
#include <QString>
#include <QWidget>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleAnnouncementEvent>
#else
#include <QAccessibleWidget>
#endif

namespace platform {

// Qt 6.8 added the announcement event; before it a notification is shown instead (seen with
// Debian 12's Qt 6.4 and Orca 43). Goes when Qt 6.8 is the oldest Qt the program builds with.
bool AnnouncesThroughBridgeOnly() {
    return QT_VERSION >= QT_VERSION_CHECK(6, 8, 0);
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)

void Announce(QWidget& source, const QString& message) {
    QAccessibleAnnouncementEvent event(&source, message);
    QAccessible::updateAccessibility(&event);
}

#else

namespace {

// Zero-sized and never painted: the window looks the same whether it is shown or not.
class Notice final : public QWidget {
public:
    explicit Notice(QWidget& parent) : QWidget(&parent) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 0, 0);
        hide();
    }
};

QAccessibleInterface* NoticeInterface(const QString& /*className*/, QObject* object) {
    if (auto* notice = dynamic_cast<Notice*>(object)) {
        return new QAccessibleWidget(notice, QAccessible::Notification);
    }
    return nullptr;
}

} // namespace

void Announce(QWidget& source, const QString& message) {
    static const bool installed = (QAccessible::installFactory(NoticeInterface), true);
    static_cast<void>(installed);
    Notice* notice = nullptr;
    for (QObject* child : source.children()) {
        if ((notice = dynamic_cast<Notice*>(child)) != nullptr) {
            break;
        }
    }
    if (notice == nullptr) {
        notice = new Notice(source);
    }
    notice->setAccessibleName(message);
    // A screen reader speaks a notification when it becomes shown, so it is hidden first: the
    // same message twice is spoken twice.
    notice->hide();
    notice->show();
}

#endif

} // namespace platform
