#pragma once

// channelCountry lives with the guide's address rules.
#include "data/epg/epg_urls.h"
