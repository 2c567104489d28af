/*
 * Turns the pairing records into JSON and back by handing each one to the shared record helpers,
 * which work from the field list the record declares. A new field therefore needs a change in
 * fields(), not here.
 */
#include "pairing/PairingRecords.h"

#include "foundation/JsonRecord.h"

namespace kindrel {

nlohmann::json PairingPreviewRequest::encode() const {
    return writeJsonRecord(*this);
}

PairingPreviewRequest PairingPreviewRequest::decode(const QByteArray& utf8) {
    // The record is named twice: the template argument selects the type to build, and the string
    // is plain text that the compiler does not tie to it. A renamed record needs both changed,
    // here and in the decoders below.
    return readJsonRecord<PairingPreviewRequest>(utf8, "PairingPreviewRequest");
}

nlohmann::json PairingPreviewResponse::encode() const {
    return writeJsonRecord(*this);
}

PairingPreviewResponse PairingPreviewResponse::decode(const QByteArray& utf8) {
    return readJsonRecord<PairingPreviewResponse>(utf8, "PairingPreviewResponse");
}

nlohmann::json PairDeviceRequest::encode() const {
    return writeJsonRecord(*this);
}

PairDeviceRequest PairDeviceRequest::decode(const QByteArray& utf8) {
    return readJsonRecord<PairDeviceRequest>(utf8, "PairDeviceRequest");
}

nlohmann::json PairDeviceResponse::encode() const {
    return writeJsonRecord(*this);
}

PairDeviceResponse PairDeviceResponse::decode(const QByteArray& utf8) {
    return readJsonRecord<PairDeviceResponse>(utf8, "PairDeviceResponse");
}

nlohmann::json APIErrorResponse::encode() const {
    return writeJsonRecord(*this);
}

APIErrorResponse APIErrorResponse::decode(const QByteArray& utf8) {
    return readJsonRecord<APIErrorResponse>(utf8, "APIErrorResponse");
}

nlohmann::json MemberProfile::encode() const {
    return writeJsonRecord(*this);
}

MemberProfile MemberProfile::decode(const QByteArray& utf8) {
    return readJsonRecord<MemberProfile>(utf8, "MemberProfile");
}

} // namespace kindrel
