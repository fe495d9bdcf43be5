#pragma once

#include "common/messagepresenter.h"

// The hints of the main window's controls, in English and Simplified Chinese; the window
// is built with the Simplified ones and relabelled with the language's.
namespace lumvex::mainwindowhint {

inline const MessageText kArea{QStringLiteral("Choose the country or region to connect to"),
                               QStringLiteral("选择你需要连接的国家或地区")};

inline const MessageText kMode{
    QStringLiteral("Mode one: the usual way to connect, fast and stable, suits most networks\n"
                   "Mode two: for the networks mode one does not suit, such as internet cafes, "
                   "campus networks, Tietong and company networks"),
    QStringLiteral("模式一连接：最常用的连接方式，连接速度快而稳定，适合大部分网络\n"
                   "模式二连接：适合少数网吧网/教育网/铁通网/公司局域网等多样化网络")};

inline const MessageText kStrongEncryption{
    QStringLiteral("Strong 128-bit encryption, for a steadier and safer connection"),
    QStringLiteral("采用128位强加密，用于增强访问的稳定性和安全性")};

inline const MessageText kAutoChangeInterval{
    QStringLiteral("The interval cannot be less than 30 seconds"),
    QStringLiteral("间隔时间不能小于30秒")};

inline const MessageText kRedialInterval{
    QStringLiteral("The redial interval cannot be less than 15 seconds"),
    QStringLiteral("重拨间隔时间不能小于15秒")};

inline const MessageText kLocalLock{
    QStringLiteral("Note:\n"
                   "1. While disconnected, this computer cannot reach the internet; it can only "
                   "connect to the lines of the list, and reaches the internet again once a "
                   "line is connected\n"
                   "2. On a remote computer or VPS, this option may cut off your remote access "
                   "to it\n"
                   "3. The local network comes back when the program closes"),
    QStringLiteral(
        "说明：\n"
        "1、当断开或无连接状态时，本机不能访问外网，仅能连接列表中的线路，当连接线路成功后才能访问"
        "外网"
        "\n"
        "2、当你在远程电脑或VPS上使用时，启用此功能可能会导致你无法远程连接你的电脑或VPS\n"
        "3、软件关闭后会自动恢复本地网络")};

} // namespace lumvex::mainwindowhint
