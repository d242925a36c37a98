/*
 * Copies the five STA<i> keys of one channel out of a settings snapshot into a ChannelEntry as
 * text, without converting or checking any value.
 */
#include "viewer/pass/channel_entry.h"

#include "common/settings_keys.h"

namespace kvt::viewer {

ChannelEntry ReadChannel(const Profile& settings, int index) {
    ChannelEntry e;
    e.name = settings.Text(keys::ChannelName, index);
    e.ch = settings.Text(keys::ChannelCh, index);
    e.lcode = settings.Text(keys::ChannelLcode, index);
    e.filter = settings.Text(keys::ChannelFilter, index);
    e.scale = settings.Text(keys::ChannelScale, index);
    return e;
}

}  // namespace kvt::viewer
