/*
 * Builds the policy as one string, in which the media origin is allowed for images and media
 * alone, and the channel decides connect-src: `SameOrigin` gives 'self', `WebMessages` gives
 * 'none'.
 */
#include "manager/core/content_policy.h"

namespace qz::manager {

std::string content_security_policy(CommandChannel channel) {
    const std::string media = kReleaseMediaOrigin;
    return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: " + media +
           "; media-src 'self' " + media + "; font-src 'self'; connect-src " +
           (channel == CommandChannel::SameOrigin ? "'self'" : "'none'") +
           "; object-src 'none'; frame-src 'none'; base-uri 'self'; form-action 'none'";
}

}  // namespace qz::manager
