#pragma once
// Texts as hexadecimal UTF-16LE: four digits per code unit, low byte first.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace zf {

QString StrToHexString(const QString& text);
// Appends the hex form as ASCII bytes, for writers that build byte buffers.
void appendHex(std::string& out, QStringView text);
// Odd length gets a leading "0"; either case; a trailing group of fewer than four digits is ignored.
// From the first pair that is not two hex digits on, every byte reads as 0.
QString HexStringToStr(QStringView hex);
QString HexStringToStr(std::string_view hex);
// The same into `out`, whose buffer is reused: for readers that look at many texts and keep few.
void decodeHexInto(std::string_view hex, QString& out);

} // namespace zf
