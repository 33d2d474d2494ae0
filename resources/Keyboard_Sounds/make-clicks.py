# The typewriter sounds: six clicks of our own, made by this script (python3 make-clicks.py).
# Six short typewriter clicks: a decaying noise burst with a low thump, each a little different.
import math, random, struct, wave
rate = 44100
for n in range(1, 7):
    random.seed(n * 7919)
    length = int(rate * (0.045 + 0.006 * n))
    pitch = 1800 + 260 * n
    samples = []
    for i in range(length):
        t = i / rate
        env = math.exp(-t * (90 + 6 * n))
        noise = random.uniform(-1, 1)
        tone = math.sin(2 * math.pi * pitch * t) * 0.35 + math.sin(2 * math.pi * 140 * t) * 0.5 * math.exp(-t * 60)
        samples.append(int(max(-1, min(1, (noise * 0.55 + tone) * env)) * 20000))
    with wave.open(f"{n}.wav", "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", s) for s in samples))

# Each WAV file was then encoded as MP3 (64 kbit/s, constant rate) with GStreamer:
#   filesrc location=N.wav ! wavparse ! audioconvert ! audioresample
#     ! lamemp3enc target=bitrate bitrate=64 cbr=true ! id3v2mux ! filesink location=N.mp3
