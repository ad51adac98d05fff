// The parent side of the viewer's protocol (being written).
#pragma once
