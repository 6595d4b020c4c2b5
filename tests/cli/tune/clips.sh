# A card with video clips: velt-tune measures the clip stage on a sample of
# them (an unreadable clip skipped, as a picture is), ranks and runs the
# settings on the card's mix, and prints a velt -video command line that
# runs. The card stays as it was.
cp -r card mixed
ffmpeg -hide_banner -loglevel error -f lavfi -i "color=c=0xa0a0a0:s=640x360:r=10:d=3" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p mixed/DCIM/100CAM/CLIP0001.MP4 || exit
printf 'not a clip\n' >mixed/DCIM/101CAM/BROKEN.MOV
find mixed -exec touch -d '2026-01-02 03:04:05' {} +
before=$(find mixed -printf '%p %s %T@\n' | LC_ALL=C sort)
velt-tune -card mixed -model models/simple.onnx -seconds 2 >line 2>err
echo "velt-tune: status $?"
# (Paths read with "/" on Windows too.)
grep -E '^velt-tune: ([0-9]/|skipping|[0-9]+ cores)' err | tr '\\' / |
  sed -E 's/^velt-tune: [0-9]+ cores, /velt-tune: N cores, /; s/, 1 to [0-9]+ readers/, 1 to N readers/'
grep -cE '^velt-tune:   clips/s by readers \(4\.0 frames a clip\): 1:[0-9.]+' err
pattern='^(velt -model models/simple.onnx -video -j [0-9]+ -t [0-9]+ -s [0-9]+ -b [0-9]+ mixed): about [0-9]+ img/s here; the defaults give about [0-9]+$'
if [[ $(<line) =~ $pattern ]]; then
  command=${BASH_REMATCH[1]}
  eval "velt -readonly -o table.csv ${command#velt }" >out 2>velt.err
  echo "velt: status $?"
  grep -c 'CLIP0001.MP4,DCIM.100CAM,,' table.csv
else
  echo "not a velt -video command:"
  cat line err
fi
after=$(find mixed -printf '%p %s %T@\n' | LC_ALL=C sort)
[[ $before == "$after" ]] && echo "card unchanged"
