#!/usr/bin/env python3
"""Makes the test clips of video/clip_test.cc in OUT with Debian's ffmpeg
program: frames that carry their own index as a pattern of bits, each
codec and container that cameras write, a variable-frame-rate clip, a
clip with a red square in some frames (for the detector stand-ins),
lossless clips of flat colours with each matrix and range, and bad clips.

    make_clips.py OUT [--fifo]

The index pattern: bit i of the frame's number is block i of a row of 32 x
64 blocks at the top, white when set and black when not. --fifo also makes
a FIFO named fifo.mp4 (not for Wine)."""
import os
import subprocess
import sys

import numpy as np

W, H = 320, 240


def index_frames(count):
    """count yuv420p frames of W x H with the index pattern."""
    for n in range(count):
        y = np.full((H, W), 90, np.uint8)
        for i in range(10):
            y[0:64, 32 * i:32 * i + 32] = 235 if (n >> i) & 1 else 16
        # Something that moves, for the encoder's motion search.
        x = (4 * n) % (W - 40)
        y[140:180, x:x + 40] = 200
        u = np.full((H // 2, W // 2), 128, np.uint8)
        yield y.tobytes() + u.tobytes() + u.tobytes()


def red_square_frames(count, first, last):
    """count yuv420p frames of W x H, gray, with a red 64 x 64 square at x =
    8 n, y = 100 in frames first to last (BT.601 limited red: 81, 90, 240)."""
    for n in range(count):
        y = np.full((H, W), 90, np.uint8)
        u = np.full((H // 2, W // 2), 128, np.uint8)
        v = np.full((H // 2, W // 2), 128, np.uint8)
        if first <= n <= last:
            x = 8 * n
            y[100:164, x:x + 64] = 81
            u[50:82, x // 2:x // 2 + 32] = 90
            v[50:82, x // 2:x // 2 + 32] = 240
        yield y.tobytes() + u.tobytes() + v.tobytes()


def ffmpeg(out, frames, fps, args, inputs=()):
    cmd = ['ffmpeg', '-hide_banner', '-loglevel', 'error', '-y', '-f', 'rawvideo',
           '-pix_fmt', 'yuv420p', '-s', f'{W}x{H}', '-r', str(fps), '-i', '-', *inputs, *args, out]
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE)
    for f in frames:
        p.stdin.write(f)
    p.stdin.close()
    if p.wait() != 0:
        sys.exit(f'make_clips: ffmpeg failed for {out}')


def run(*args):
    subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-y', *args], check=True)


def flat_frame(blocks, w, h):
    """One yuv420p frame of 32 x 32 blocks (Y, Cb, Cr), row by row."""
    y = np.zeros((h, w), np.uint8)
    u = np.zeros((h // 2, w // 2), np.uint8)
    v = np.zeros((h // 2, w // 2), np.uint8)
    per_row = w // 32
    for i, (yy, cb, cr) in enumerate(blocks):
        bx, by = 32 * (i % per_row), 32 * (i // per_row)
        y[by:by + 32, bx:bx + 32] = yy
        u[by // 2:by // 2 + 16, bx // 2:bx // 2 + 16] = cb
        v[by // 2:by // 2 + 16, bx // 2:bx // 2 + 16] = cr
    return y.tobytes() + u.tobytes() + v.tobytes()


# (Y, Cb, Cr) of the colour clips' blocks; video/clip_test.cc lists the same.
COLOUR_BLOCKS = [(16, 128, 128), (235, 128, 128), (81, 90, 240), (145, 54, 34),
                 (41, 240, 110), (128, 160, 90), (200, 100, 160), (60, 200, 60)]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    x264 = ['-c:v', 'libx264', '-preset', 'veryfast', '-pix_fmt', 'yuv420p']
    x265 = ['-c:v', 'libx265', '-preset', 'ultrafast', '-x265-params', 'log-level=error:keyint=20',
            '-pix_fmt', 'yuv420p']
    # 20 s at 15 frames a second, a key frame every 2 s, B-frames.
    ffmpeg(p('index.mp4'), index_frames(300), 15,
           [*x264, '-g', '30', '-keyint_min', '30', '-sc_threshold', '0', '-bf', '3',
            '-metadata', 'creation_time=2024-05-01T10:20:30.000000Z'])
    # 4 s at 10 frames a second in each other codec and container.
    ffmpeg(p('index.mkv'), index_frames(40), 10, x265)
    ffmpeg(p('index.mov'), index_frames(40), 10, [*x265, '-tag:v', 'hvc1'])
    ffmpeg(p('index_mjpeg.avi'), index_frames(40), 10, ['-c:v', 'mjpeg', '-q:v', '3',
                                                       '-pix_fmt', 'yuvj420p'])
    ffmpeg(p('index_mpeg4.avi'), index_frames(40), 10, ['-c:v', 'mpeg4', '-q:v', '3', '-g', '12',
                                                       '-bf', '2'])
    # 4 s at 10 frames a second, a red square in frames 15 to 24 only (for
    # the detector stand-ins of testdata/models/field_models.py).
    ffmpeg(p('red_square.mp4'), red_square_frames(40, 15, 24), 10,
           [*x264, '-crf', '10', '-g', '10'])
    # Variable frame rate: 20 frames 0.1 s apart, then 20 frames 0.2 s apart.
    ffmpeg(p('vfr.mp4'), index_frames(40), 10,
           [*x264, '-vf', 'setpts=if(lt(N\\,20)\\,N*0.1\\,2+(N-20)*0.2)/TB', '-fps_mode', 'vfr',
            '-video_track_timescale', '1000'])
    # Lossless flat colours, 256 x 64, with each matrix and range tag.
    frames = [flat_frame(COLOUR_BLOCKS, 128, 64)] * 3
    for name, tags in [('bt601_limited', ['-colorspace', 'smpte170m', '-color_range', 'tv']),
                       ('bt709_limited', ['-colorspace', 'bt709', '-color_range', 'tv']),
                       ('bt709_full', ['-colorspace', 'bt709', '-color_range', 'pc']),
                       ('untagged', [])]:
        cmd = ['ffmpeg', '-hide_banner', '-loglevel', 'error', '-y', '-f', 'rawvideo',
               '-pix_fmt', 'yuv420p', '-s', '128x64', '-r', '10', *tags, '-i', '-',
               '-c:v', 'libx264', '-qp', '0', '-preset', 'veryfast', '-pix_fmt', 'yuv420p',
               *tags, p(f'colour_{name}.mp4')]
        subprocess.run(cmd, input=b''.join(frames), check=True)

    # Bad clips.
    with open(p('index.mp4'), 'rb') as f:
        whole = f.read()
    with open(p('truncated.mp4'), 'wb') as f:  # the index (moov) comes last: cut off
        f.write(whole[:len(whole) // 2])
    ffmpeg(p('faststart.mp4'), index_frames(300), 15, [*x264, '-g', '30', '-movflags', '+faststart'])
    with open(p('faststart.mp4'), 'rb') as f:
        whole = f.read()
    with open(p('truncated_faststart.mp4'), 'wb') as f:
        f.write(whole[:len(whole) // 2])
    with open(p('index.mkv'), 'rb') as f:
        mkv = bytearray(f.read())
    for at in range(len(mkv) // 3, len(mkv) // 3 + 4000, 97):  # damage packets mid-stream
        mkv[at:at + 8] = b'\xde\xad\xbe\xef\x00\x00\x01\x26'
    with open(p('damaged.mkv'), 'wb') as f:
        f.write(mkv)
    run('-f', 'lavfi', '-i', 'sine=frequency=440:duration=1', '-c:a', 'aac', p('audio_only.mp4'))
    run('-f', 'lavfi', '-i', 'testsrc2=size=64x48:rate=5:duration=1', '-c:v', 'ffv1',
        p('ffv1.mkv'))
    with open(p('garbage.mp4'), 'wb') as f:
        f.write(bytes(range(256)) * 64)
    os.makedirs(p('folder.mp4'), exist_ok=True)
    if '--fifo' in sys.argv and not os.path.exists(p('fifo.mp4')):
        os.mkfifo(p('fifo.mp4'))


main()
