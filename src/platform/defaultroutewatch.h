#pragma once

#include <QObject>
#include <QString>

namespace lumvex::platform {

// Which interface the machine's way out leaves by: the interface of the IPv4 default
// route the kernel prefers (the lowest metric), and news when the routes or links change.
//
// Contract:
// - defaultInterface() reads it now; empty when there is no default route.
// - changed() is emitted, on the thread that owns the object, after routes or links
//   changed; several changes may give one signal, and a signal may find nothing changed.
class DefaultRouteWatch : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DefaultRouteWatch)
public:
    using QObject::QObject;
    ~DefaultRouteWatch() override = default;

    virtual QString defaultInterface() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace lumvex::platform
