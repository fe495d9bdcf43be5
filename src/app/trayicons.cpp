#include "app/trayicons.h"

#include <QPainter>
#include <QPainterPath>

namespace lumvex {

namespace {

// The sizes of the icon's pixmaps: what panels of 16 to 64 px ask for.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64};

QColor StateColour(TrayState state)
{
    switch (state) {
    case TrayState::Connecting:
        return QColor(0xE0, 0x8E, 0x0B);
    case TrayState::Connected:
        return QColor(0x2E, 0x9E, 0x44);
    case TrayState::Locked:
        return QColor(0xC6, 0x28, 0x28);
    case TrayState::Disconnected:
        break;
    }
    return QColor(0x7A, 0x80, 0x8A);
}

// Signs on a 100 x 100 canvas.

void DrawPowerSign(QPainter& p)
{
    p.drawArc(QRectF(28, 28, 44, 44), 120 * 16, 300 * 16);
    p.drawLine(QPointF(50, 22), QPointF(50, 50));
}

void DrawTurningArc(QPainter& p)
{
    p.drawArc(QRectF(27, 27, 46, 46), 90 * 16, 270 * 16);
    // The arrow head at the arc's open end, pointing along the turn.
    QPainterPath head;
    head.moveTo(50, 15);
    head.lineTo(64, 27);
    head.lineTo(50, 39);
    head.closeSubpath();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(head);
    p.restore();
}

void DrawTick(QPainter& p)
{
    QPainterPath tick;
    tick.moveTo(27, 52);
    tick.lineTo(43, 68);
    tick.lineTo(74, 34);
    p.drawPath(tick);
}

void DrawPadlock(QPainter& p)
{
    // The shackle, then the body with a keyhole.
    p.drawArc(QRectF(36, 22, 28, 30), 0, 180 * 16);
    p.drawLine(QPointF(36, 37), QPointF(36, 46));
    p.drawLine(QPointF(64, 37), QPointF(64, 46));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(28, 45, 44, 33), 5, 5);
    p.setBrush(StateColour(TrayState::Locked));
    p.drawEllipse(QRectF(45, 53, 10, 10));
    p.drawRect(QRectF(48, 60, 4, 10));
    p.restore();
}

} // namespace

QPixmap TrayIconPixmap(TrayState state, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 100.0, size / 100.0);

    p.setPen(QPen(StateColour(state).darker(130), 3));
    p.setBrush(StateColour(state));
    p.drawEllipse(QRectF(3, 3, 94, 94));

    p.setPen(QPen(Qt::white, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (state) {
    case TrayState::Disconnected:
        DrawPowerSign(p);
        break;
    case TrayState::Connecting:
        DrawTurningArc(p);
        break;
    case TrayState::Connected:
        DrawTick(p);
        break;
    case TrayState::Locked:
        DrawPadlock(p);
        break;
    }
    return pixmap;
}

QIcon TrayIcon(TrayState state)
{
    QIcon icon;
    for (const int size : kIconSizes)
        icon.addPixmap(TrayIconPixmap(state, size));
    return icon;
}

} // namespace lumvex
