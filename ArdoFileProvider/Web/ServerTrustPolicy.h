#pragma once
// How a source's server certificates are treated. Default evaluation checks the chain and the
// host name; disableEvaluation switches both checks off and exists only for a source whose
// own setting asks for it (a server with a self-made certificate the user chose to accept).
// `validateHost` is carried for stored settings; the host is always checked when evaluating.

struct ServerTrustPolicy {
    enum class Kind { performDefaultEvaluation, disableEvaluation };

    Kind kind = Kind::performDefaultEvaluation;
    bool validateHost = true;

    static ServerTrustPolicy performDefaultEvaluation(bool validateHost = true) {
        return {Kind::performDefaultEvaluation, validateHost};
    }
    static ServerTrustPolicy disableEvaluation() { return {Kind::disableEvaluation, false}; }

    bool evaluates() const { return kind == Kind::performDefaultEvaluation; }
    bool operator==(const ServerTrustPolicy& other) const = default;
};
